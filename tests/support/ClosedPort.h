#pragma once

#include <QtGlobal>

// A loopback port that nothing listens on: connections to it are refused.
quint16 ClosedPort();
