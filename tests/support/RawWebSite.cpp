/*
 * Serves a loopback site that collects bytes per connection until a blank line ends the request
 * header. It records that header, writes the test's next answer, and then closes, cuts or keeps
 * the connection as end says. TlsServer wraps sockets in TLS once UseTls set a certificate,
 * checking for one at each new connection. The newConnection handler gives each socket its own
 * receive buffer and counts it.
 */
#include "RawWebSite.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <memory>

namespace {
// Hands out its connections as TLS sockets once it has a certificate.
class TlsServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;
    QSslCertificate certificate;
    QSslKey key;

protected:
    // Without a certificate the plain QTcpServer path queues an ordinary QTcpSocket.
    void incomingConnection(qintptr descriptor) override
    {
        if (certificate.isNull()) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // A client that refuses the certificate ends the handshake.
        connect(socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), socket,
            [socket] { socket->ignoreSslErrors(); });
        // The handshake starts before the socket is queued; a TLS connection is counted only when
        // encrypted fires.
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};
} // namespace

RawWebSite::RawWebSite(QObject *parent)
    : QObject(parent)
    , m_server(new TlsServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // Shared so that each connection's buffer lives as long as its readyRead handler.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] { Read(socket, received.get()); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (auto *tls = qobject_cast<QSslSocket *>(socket))
                connect(tls, &QSslSocket::encrypted, this, [this] { ++connections; });
            else
                ++connections;
            // end is read when the connection is taken, so setting KeepOpen later does not count
            // closings of connections already open.
            if (end == End::KeepOpen)
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient; });
        }
    });
}

void RawWebSite::UseTls(const QSslCertificate &certificate, const QSslKey &key)
{
    auto *server = static_cast<TlsServer *>(m_server);
    server->certificate = certificate;
    server->key = key;
}

quint16 RawWebSite::Listen()
{
    return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
}

QUrl RawWebSite::Url(const QString &path, const QString &host) const
{
    // Decided by the same certificate check that incomingConnection uses.
    const bool tls = !static_cast<TlsServer *>(m_server)->certificate.isNull();
    return QUrl(QStringLiteral("%1://%2:%3%4")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host)
                    .arg(m_server->serverPort())
                    .arg(path));
}

void RawWebSite::Read(QTcpSocket *socket, QByteArray *received)
{
    received->append(socket->readAll());
    // Only the header is awaited: a body is neither waited for nor recorded, and bytes after the
    // header in the same read are cleared with the buffer.
    const int headerEnd = received->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    requests << received->left(headerEnd + 4);
    received->clear();
    // With no answers set, the request is recorded and the connection is left as it is.
    if (answers.isEmpty())
        return;
    // The last answer is never taken, so it repeats: answers A and B serve requests A, B, B, and
    // so on.
    const QByteArray answer = answers.size() > 1 ? answers.takeFirst() : answers.first();
    socket->write(answer);
    if (end == End::Close) {
        socket->disconnectFromHost();
    } else if (end == End::Abort) {
        // The answer leaves first; only the closing is left out.
        socket->flush();
        QPointer<QTcpSocket> guarded(socket);
        // The 200 ms give the flushed answer time to reach the client before abort drops the
        // connection; the guard covers a socket deleted after disconnecting.
        QTimer::singleShot(200, this, [guarded] {
            if (guarded)
                guarded->abort();
        });
    }
}
