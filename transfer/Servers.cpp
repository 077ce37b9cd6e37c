#include "Servers.h"

#include "core/Clock.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/SignalWaiter.h"
#include "core/Singleton.h"
#include "core/Tools.h"
#include "core/WireFormat.h"
#include "transfer/ServerBlock.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {
const int SpaceCheckInterval = 300; // seconds
const qint64 UnknownFreeSpace = Q_INT64_C(1099511627776);

// Deciphered text up to its first NUL.
QByteArray PlainText(const QByteArray &enciphered)
{
    return UpToZero(HostCrypto::Decrypt(enciphered));
}

// One free-space query of a round, and what came of it.
struct SpaceQuery
{
    int index = 0; // of the server in the list
    QString host;
    quint16 port = 0;
    QByteArray request;
    bool asked = false; // a connection was opened for it within the round
    QByteArray reply;
    QString failure; // empty once a reply came
};

bool HasControlOrSpace(const QByteArray &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) <= ' ' || uchar(c) == 0x7f; });
}

// A host name or an IPv4 address, nothing more: no user, path or port.
bool IsPlainHost(const QString &host)
{
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_-]*(\\.[A-Za-z0-9_][A-Za-z0-9_-]*)*\\.?$"));
    return host.size() <= 253 && plain.match(host).hasMatch();
}

// The query for one server, or false (logged) when the login answer gave
// it no address or one that may not be used.
bool PrepareSpaceQuery(const Servers &list, const Server &server, SpaceQuery *query)
{
    const QByteArray address = PlainText(server.address);
    const QByteArray text = PlainText(server.spaceQuery);
    const int colon = address.indexOf(':');
    const QString host = QString::fromUtf8(colon < 0 ? address : address.left(colon));
    if (host.isEmpty())
        return false;
    // The query goes out as it stands: a line break or a space would let
    // the login answer write whole requests to any host and port.
    if (HasControlOrSpace(address) || HasControlOrSpace(text) || !IsPlainHost(host)) {
        qCWarning(lcTransfer) << "Free-space query of server" << server.id
                              << "refused: its address or query is no plain host or query text";
        return false;
    }
    const int working = list.WorkingPort(QString::fromUtf8(address));
    query->host = host;
    query->port = quint16(working > 0 ? working : ServiceConfig::FileServerPort());
    query->request = "GET /space?" + text;
    return true;
}

// Asks the servers on a thread of its own, at most `connections` at once in
// list order, each new one as an earlier one ends; that thread's event loop
// ends the round after `timeout` ms, name lookups included, and the servers
// not reached by then stay unasked. The calling thread only waits, so none
// of its own events run meanwhile.
void RunSpaceQueries(QVector<SpaceQuery> &queries, int timeout, int connections)
{
    if (queries.isEmpty())
        return;
    std::unique_ptr<QThread> worker(QThread::create([&queries, timeout, connections] {
        SignalWaiter waiter(timeout);
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        int next = 0;
        int open = 0;
        bool asking = false;
        std::function<void()> askMore;
        const auto done = [&open, &askMore](QTcpSocket *socket) {
            socket->disconnect();
            socket->abort();
            --open;
            askMore();
        };
        askMore = [&] {
            // A socket may fail inside connectToHost: the loop below, still
            // running, then takes the place that failure freed.
            if (asking)
                return;
            asking = true;
            while (open < connections && next < queries.size()) {
                SpaceQuery &query = queries[next++];
                sockets.push_back(std::make_unique<QTcpSocket>());
                QTcpSocket *socket = sockets.back().get();
                query.asked = true;
                query.failure = QStringLiteral("no answer within %1 ms").arg(timeout);
                ++open;
                QObject::connect(
                    socket, &QTcpSocket::connected, socket, [socket, &query] { socket->write(query.request); });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &query, done] {
                    // The reply has no end mark: what the first read brings is all.
                    query.reply = socket->readAll();
                    query.failure.clear();
                    done(socket);
                });
                QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [socket, &query, done] {
                    query.failure = socket->errorString();
                    done(socket);
                });
                socket->connectToHost(query.host, query.port);
            }
            asking = false;
            if (open == 0)
                waiter.End();
        };
        askMore();
        waiter.Wait();
    }));
    worker->start();
    // Bounded by the round's own deadline above.
    worker->wait();
}
} // namespace

Servers::Servers()
    : lastSpaceCheck(Clock::Now())
{ }

Servers *Servers::instance()
{
    static Singleton<Servers> servers;
    return servers.Get();
}

void Servers::Unserialize(const QByteArray &block)
{
    servers = ParseServerBlock(block);
    // Every server costs its share of each free-space round.
    const int most = qMax(1, ServiceConfig::MaxFileServers());
    if (servers.size() > most) {
        qCWarning(lcTransfer) << "The login answer names" << servers.size() << "file servers; only the first" << most
                              << "are used";
        servers.erase(servers.begin() + most, servers.end());
    }
}

Server Servers::GetServerById(int id) const
{
    for (const Server &server : servers) {
        if (server.id == id)
            return server;
    }
    // A code that names no server of the list is still tried on the first:
    // that server's answer tells the user what became of the file.
    return servers.isEmpty() ? Server() : servers.first();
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
    if (lastSpaceCheck.secsTo(Clock::Now()) <= SpaceCheckInterval)
        return;
    const int timeout = ServiceConfig::SpaceQueryTimeout();
    const QDeadlineTimer roundEnds(timeout);
    QVector<SpaceQuery> queries;
    for (int index = 0; index < servers.size(); ++index) {
        const Server &server = servers.at(index);
        if (!server.uploadEnabled)
            continue;
        SpaceQuery query;
        if (PrepareSpaceQuery(*this, server, &query)) {
            query.index = index;
            queries.append(query);
        }
    }
    RunSpaceQueries(queries, int(roundEnds.remainingTime()), qMax(1, ServiceConfig::SpaceQueryConnections()));
    // This thread ran no events meanwhile: the list is the one asked about.
    int unasked = 0;
    for (const SpaceQuery &query : qAsConst(queries)) {
        Server &server = servers[query.index];
        if (!query.asked) {
            ++unasked;
            continue;
        }
        if (!query.failure.isEmpty()) {
            qCWarning(lcTransfer) << "Free space of server" << server.id << "unknown:" << query.failure;
            continue;
        }
        bool ok = false;
        const qint64 space = query.reply.trimmed().toLongLong(&ok);
        if (!ok)
            qCWarning(lcTransfer) << "Server" << server.id << "answered the free-space query with no number";
        server.freeSpace = ok ? space : UnknownFreeSpace;
    }
    if (unasked > 0)
        qCWarning(lcTransfer) << "Free space of" << unasked << "servers unknown: not asked within" << timeout << "ms";
    lastSpaceCheck = Clock::Now();
}

int Servers::WorkingPort(const QString &address) const
{
    return workingPorts.value(address, 0);
}

void Servers::SetWorkingPort(const QString &address, int port)
{
    workingPorts.insert(address, port);
}
