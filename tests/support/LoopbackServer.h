#pragma once

#include "transfer/Servers.h"

// The server-list entry of a file server at 127.0.0.1:`port`, open for
// uploads and downloads, its address enciphered as the login answer has it.
Server LoopbackServer(int id, quint16 port);
