#include "StandinFileServer.h"

#include "standin/StandinLog.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {
const QByteArray SpaceQuery = "GET /space?";
const int MaxQuery = 4096;
} // namespace

StandinFileServer::StandinFileServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++connectionsAccepted;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        }
    });
}

quint16 StandinFileServer::Listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port) ? m_server->serverPort() : 0;
}

quint16 StandinFileServer::Port() const
{
    return m_server->serverPort();
}

void StandinFileServer::ReadRequest(QTcpSocket *socket)
{
    // The query has no end mark: the client sends it in one write and waits,
    // so whatever has arrived once the prefix is complete is the query.
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (request.size() < SpaceQuery.size() && SpaceQuery.startsWith(request))
        return;
    if (!request.startsWith(SpaceQuery) || request.size() > MaxQuery) {
        qCInfo(lcStandin) << "file server: closed a connection that sent no free-space query";
        socket->abort();
        return;
    }

    const QByteArray query = request.mid(SpaceQuery.size());
    spaceQueries.append(query);
    socket->setProperty("request", QByteArray());
    if (silent) {
        qCInfo(lcStandin) << "file server: free-space query left unanswered";
        return;
    }
    const QByteArray reply = spaceReply.isEmpty() ? QByteArray::number(freeSpace) : spaceReply;
    qCInfo(lcStandin) << "file server: free-space query answered" << reply;
    socket->write(reply);
}
