#pragma once

#include "transfer/Server.h"

#include <QByteArray>
#include <QList>

// Reads the server block of the login answer: one leading byte, then server
// records until the block ends. A record cut short is dropped rather than
// kept with made-up fields.
QList<Server> ParseServerBlock(const QByteArray &block);
