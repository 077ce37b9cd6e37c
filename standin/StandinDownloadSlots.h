#pragma once

#include <QObject>

class StandinHostServer;

// Answers the download-slot requests (command 5) that a free account's
// download sends before it connects to a file server: the download may start
// now. Without an answer such a download never starts.
class StandinDownloadSlots : public QObject
{
    Q_OBJECT

public:
    explicit StandinDownloadSlots(StandinHostServer *host);
};
