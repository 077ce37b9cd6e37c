#pragma once

#include "standin/StandinFileServer.h"

class QSettings;

// The stand-in file server on loopback for a moderator's checks and
// deletions: it is the server list's `FileServerId`, beside
// `RefusingServerId`, whose port refuses; the settings store tries no port
// but those a server names. "mod" is logged in with the moderator bit, and
// the file server knows the value its deletions carry.
class StandinModeratorService
{
public:
    static constexpr int FileServerId = 1;
    static constexpr int RefusingServerId = 2;
    static constexpr qint64 ModeratorValue = 424242;

    explicit StandinModeratorService(QSettings *settings);
    Q_DISABLE_COPY(StandinModeratorService)

    StandinFileServer files;
};
