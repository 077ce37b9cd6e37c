#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// The stand-in for one of the service's file servers, on loopback. It
// answers the plain free-space query "GET /space?" followed by the query
// text with its free space as a decimal number, records every query, and has
// knobs for a server that answers nonsense or nothing.
class StandinFileServer : public QObject
{
    Q_OBJECT

public:
    explicit StandinFileServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, or 0.
    quint16 Listen(quint16 port = 0);
    quint16 Port() const;

    // Knobs
    qint64 freeSpace = Q_INT64_C(1) << 40;
    QByteArray spaceReply; // sent instead of the free space when not empty
    bool silent = false; // takes queries and never answers them

    // Records
    QList<QByteArray> spaceQueries; // the text after "GET /space?", in order
    int connectionsAccepted = 0;

private:
    void ReadRequest(QTcpSocket *socket);

    QTcpServer *m_server;
};
