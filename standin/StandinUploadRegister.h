#pragma once

#include <QList>
#include <QObject>
#include <QString>

class StandinFileServer;
class StandinHostServer;

// Takes the new-upload packets that reach the host server and registers
// each upload's deletion key with the file server the packet names, as the
// real service does; every packet is recorded.
class StandinUploadRegister : public QObject
{
    Q_OBJECT

public:
    struct Upload
    {
        qint32 serverId = 0;
        QString remoteName;
        QByteArray hashcode; // enciphered, or null for an anonymous upload
        QString password;
        QString deleteKey;
    };

    explicit StandinUploadRegister(StandinHostServer *host);

    void AddFileServer(StandinFileServer *server);

    // Records
    QList<Upload> uploads;

private:
    QList<StandinFileServer *> m_servers;
};
