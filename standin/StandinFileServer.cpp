#include "StandinFileServer.h"

#include "core/AesCbc.h"
#include "standin/StandinFileConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

StandinFileServer::StandinFileServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may announce several sockets, so every pending one is taken.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++connectionsAccepted;
            mostConnectionsOpen = qMax(mostConnectionsOpen, ++connectionsOpen);
            m_connections.append(new StandinFileConnection(socket, this));
        }
    });
}

StandinFileServer::~StandinFileServer()
{
    // The connections leave the list as they go: before the list does.
    const QList<StandinFileConnection *> open = m_connections;
    qDeleteAll(open);
}

quint16 StandinFileServer::Listen(quint16 port)
{
    // Listens on loopback only, and returns 0 when the listen fails.
    return m_server->listen(QHostAddress::LocalHost, port) ? m_server->serverPort() : 0;
}

quint16 StandinFileServer::Port() const
{
    return m_server->serverPort();
}

void StandinFileServer::Refuse()
{
    // Only the listener closes; connections already accepted stay open.
    m_server->close();
}

void StandinFileServer::CloseConnections()
{
    // A copy is taken because each connection leaves m_connections as it is deleted.
    const QList<StandinFileConnection *> open = m_connections;
    for (StandinFileConnection *connection : open)
        connection->Close();
}

void StandinFileServer::ResumeReading()
{
    // The limit is cleared first, so Stopped() no longer holds while the waiting bytes are read.
    readStopsAfterRequests = -1;
    const QList<StandinFileConnection *> open = m_connections;
    for (StandinFileConnection *connection : open)
        connection->ReadWaiting();
}

qint64 StandinFileServer::CipherSize(qint64 size)
{
    if (size <= 0)
        return 0;
    const qint64 whole = (size - 1) / PieceSize;
    const qint64 last = size - whole * PieceSize;
    // 100 bytes take 100 + 32 - 4 = 128; 16384 bytes take a full 32-byte padding block, giving
    // 16416; 16385 bytes take 16384 + 1 + 31 = 16416.
    return whole * PieceSize + last + 32 - last % 32;
}

void StandinFileServer::Store(
    const QString &remoteName, const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    StoredFile stored;
    stored.size = plain.size();
    for (qint64 at = 0; at < plain.size(); at += PieceSize) {
        QByteArray piece = plain.mid(int(at), PieceSize);
        if (at + PieceSize >= plain.size()) {
            // A piece that is already a multiple of 32 gets a whole 32-byte block of padding,
            // matching CipherSize.
            const int padding = 32 - piece.size() % 32;
            piece.append(QByteArray(padding, char(lastPiecePadding < 0 ? padding : lastPiecePadding)));
        }
        stored.cipher += AesCbc::Encrypt(key, iv, piece);
    }
    files.insert(remoteName, stored);
}

QByteArray StandinFileServer::Plain(const QString &remoteName, const QByteArray &key, const QByteArray &iv) const
{
    // Whole pieces up to the last one, which starts after them: a last
    // piece of 32 bytes must not be taken for the tail of a longer one.
    const StoredFile stored = files.value(remoteName);
    const qint64 lastAt = stored.size > 0 ? (stored.size - 1) / PieceSize * PieceSize : 0;
    QByteArray plain;
    qint64 at = 0;
    for (; at < lastAt && at + PieceSize <= stored.cipher.size(); at += PieceSize)
        plain += AesCbc::Decrypt(key, iv, stored.cipher.mid(int(at), PieceSize));
    // When the cipher ends before lastAt, only the whole pieces held are returned.
    if (at == lastAt && at < stored.cipher.size()) {
        QByteArray piece = AesCbc::Decrypt(key, iv, stored.cipher.mid(int(at)));
        if (!piece.isEmpty())
            piece.chop(quint8(piece.back()));
        plain += piece;
    }
    return plain;
}
