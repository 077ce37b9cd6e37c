#pragma once

#include "transfer/Server.h"

#include <QDateTime>
#include <QHash>
#include <QList>

template<typename T>
class Singleton;

// The file servers named by the login answer, and the speed caps for free
// accounts. One instance, never destroyed; used from the GUI thread.
class Servers
{
public:
    static Servers *instance();

    // Replaces the list with the records of the login answer's server block,
    // the first ServiceConfig::MaxFileServers of them.
    void Unserialize(const QByteArray &block);
    // The server with this id; for an id the list does not hold, its first
    // server, and the default server (id 0) while the list is empty. A
    // caller that must reach the file's own server alone compares the id.
    Server GetServerById(int id) const;
    // A random upload-enabled server with more than size bytes free, or the
    // default server.
    Server GetRandomServer(qint64 size) const;
    // Asks the upload-enabled servers for their free space, at most once in
    // 300 seconds. The servers are asked ServiceConfig::SpaceQueryConnections
    // at a time and the round ends after ServiceConfig::SpaceQueryTimeout
    // however many never answer or were not reached; the calling thread
    // waits for it without running its events.
    void checkFreeSpace();

    // The port a file server last connected on in this run, by its
    // deciphered address ("host:port,port..."), or 0. Each server has its
    // own: no server, however hostile, changes the port used for another,
    // nor the user's own "Connection/FSPort".
    int WorkingPort(const QString &address) const;
    void SetWorkingPort(const QString &address, int port);
    QHash<QString, int> workingPorts;

    QDateTime lastSpaceCheck;
    QList<Server> servers;
    int freeDownloadLimit = 0; // KB/s
    int freeUploadLimit = 0; // KB/s

private:
    Servers();
    Q_DISABLE_COPY(Servers)
    friend class Singleton<Servers>;
};
