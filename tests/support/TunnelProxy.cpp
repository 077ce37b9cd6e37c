/*
 * A loopback HTTP proxy. Each client's bytes gather in a buffer per connection until a header
 * block ends. The request line and Proxy-Authorization are then recorded in requests, and the
 * proxy answers 407, opens a CONNECT tunnel to a loopback port, or replies with a fixed "proxied"
 * body. Once tunnelled, bytes are relayed both ways between client and far socket.
 */
#include "TunnelProxy.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

TunnelProxy::TunnelProxy(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            // Shared only by this connection's readyRead handler, so the header bytes gather
            // across reads.
            auto received = std::make_shared<QByteArray>();
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            // Once tunnelled, the bytes are the tunnel's.
            connect(client, &QTcpSocket::readyRead, this, [this, client, received] {
                if (!client->property("tunnelled").toBool())
                    Read(client, received.get());
            });
        }
    });
}

quint16 TunnelProxy::Listen()
{
    return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
}

void TunnelProxy::Read(QTcpSocket *client, QByteArray *received)
{
    received->append(client->readAll());
    // Nothing happens until the blank line ending the headers arrives; partial headers stay
    // buffered.
    const int end = received->indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = received->left(end).split('\n');
    received->clear();
    // Lines split on LF keep their CR, hence the trimming; if Proxy-Authorization appears twice,
    // the last one wins.
    Request request { lines.first().trimmed(), {} };
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("proxy-authorization:"))
            request.authorization = line.mid(line.indexOf(':') + 1).trimmed();
    }
    requests << request;
    // With a challenge set, a request without credentials gets 407 with that challenge and is
    // closed; any non-empty credentials pass.
    if (!challenge.isEmpty() && request.authorization.isEmpty()) {
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " + challenge
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    // For "CONNECT site.test:443 HTTP/1.1" the second word, "site.test:443", is the place.
    if (request.line.startsWith("CONNECT ")) {
        Tunnel(client, request.line.split(' ').value(1));
        return;
    }
    client->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
    client->disconnectFromHost();
}

void TunnelProxy::Tunnel(QTcpSocket *client, const QByteArray &place)
{
    // Marked first, so the constructor's handler stops parsing this client's bytes and the relay
    // below takes them.
    client->setProperty("tunnelled", true);
    // A child of the client, so it is deleted with the client.
    auto *far = new QTcpSocket(client);
    connect(far, &QTcpSocket::connected, client,
        [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
    connect(far, &QTcpSocket::readyRead, client, [client, far] { client->write(far->readAll()); });
    connect(client, &QTcpSocket::readyRead, far, [client, far] { far->write(client->readAll()); });
    connect(far, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(client, &QTcpSocket::disconnected, far, [far] { far->disconnectFromHost(); });
    connect(far, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
    far->connectToHost(QHostAddress::LocalHost, quint16(place.mid(place.lastIndexOf(':') + 1).toUInt()));
}
