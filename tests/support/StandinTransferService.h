#pragma once

#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"

class QSettings;

// The stand-in host server and file server on loopback, set up for a real
// transfer: the settings store points at both and at no other port, the file
// server is the server list's only entry, under `FileServerId`, and "alice"
// is logged in with a premium account.
class StandinTransferService
{
public:
    static const int FileServerId = 1;

    explicit StandinTransferService(QSettings *settings);
    Q_DISABLE_COPY(StandinTransferService)

    StandinHostServer host;
    StandinFileServer files;
};
