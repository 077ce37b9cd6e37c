#include "Servers.h"

#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "transfer/ServerBlock.h"

#include <QMutex>
#include <QSet>
#include <QTcpSocket>

namespace {
const int SpaceCheckInterval = 300; // seconds
const qint64 UnknownFreeSpace = Q_INT64_C(1099511627776);

// Deciphered text up to its first NUL.
QByteArray PlainText(const QByteArray &enciphered)
{
    const QByteArray plain = HostCrypto::Decrypt(enciphered);
    const int end = plain.indexOf('\0');
    return end < 0 ? plain : plain.left(end);
}
} // namespace

Servers::Servers()
    : lastSpaceCheck(QDateTime::currentDateTime())
{ }

Servers *Servers::instance()
{
    static QMutex mutex;
    static Servers *m_Instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!m_Instance)
        m_Instance = new Servers;
    return m_Instance;
}

void Servers::Unserialize(const QByteArray &block)
{
    servers = ParseServerBlock(block);
}

Server Servers::GetServerById(int id) const
{
    for (const Server &server : servers) {
        if (server.id == id)
            return server;
    }
    return Server();
}

Server Servers::GetRandomServer(qint64 size) const
{
    QSet<int> drawn;
    while (drawn.size() < servers.size()) {
        const int index = Tools::instance()->Random(0, servers.size());
        drawn.insert(index);
        const Server &server = servers.at(index);
        if (server.uploadEnabled && server.freeSpace > size)
            return server;
    }
    return Server();
}

void Servers::checkFreeSpace()
{
    if (lastSpaceCheck.secsTo(QDateTime::currentDateTime()) <= SpaceCheckInterval)
        return;
    for (Server &server : servers) {
        if (server.uploadEnabled)
            QueryFreeSpace(server);
    }
    lastSpaceCheck = QDateTime::currentDateTime();
}

void Servers::QueryFreeSpace(Server &server) const
{
    const QByteArray address = PlainText(server.address);
    const int colon = address.indexOf(':');
    const QString host = QString::fromUtf8(colon < 0 ? address : address.left(colon));
    if (host.isEmpty())
        return;

    QTcpSocket socket;
    const int timeout = ServiceConfig::SpaceQueryTimeout();
    socket.connectToHost(host, quint16(ServiceConfig::FileServerPort()));
    if (!socket.waitForConnected(timeout)) {
        qCWarning(lcTransfer) << "Free space of server" << server.id << "unknown:" << socket.errorString();
        return;
    }
    socket.write("GET /space?" + PlainText(server.spaceQuery));
    if (!socket.waitForReadyRead(timeout)) {
        qCWarning(lcTransfer) << "Free space of server" << server.id << "unknown:" << socket.errorString();
        return;
    }
    bool ok = false;
    const qint64 space = socket.readAll().trimmed().toLongLong(&ok);
    if (!ok)
        qCWarning(lcTransfer) << "Server" << server.id << "answered the free-space query with no number";
    server.freeSpace = ok ? space : UnknownFreeSpace;
}
