#pragma once

#include "transfer/Server.h"

#include <QDateTime>
#include <QList>

// The file servers named by the login answer, and the speed caps for free
// accounts. One instance, never destroyed; used from the GUI thread.
class Servers
{
public:
    static Servers *instance();

    // Replaces the list with the records of the login answer's server block.
    void Unserialize(const QByteArray &block);
    // The server with this id, or the default server (id 0) when the list
    // has none: callers must not fall back to another server.
    Server GetServerById(int id) const;
    // A random upload-enabled server with more than size bytes free, or the
    // default server.
    Server GetRandomServer(qint64 size) const;
    // Asks the upload-enabled servers for their free space, at most once in
    // 300 seconds; blocks for up to two time-outs per server
    // (ServiceConfig::SpaceQueryTimeout).
    void checkFreeSpace();

    QDateTime lastSpaceCheck;
    QList<Server> servers;
    int freeDownloadLimit = 0; // KB/s
    int freeUploadLimit = 0; // KB/s

private:
    Servers();
    Q_DISABLE_COPY(Servers)

    void QueryFreeSpace(Server &server) const;
};
