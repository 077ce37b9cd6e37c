// Rate-control benchmark over loopback: achieved rate against the set limit
// for one and four sockets, downloads and uploads, each socket's share, the
// rate and CPU time with no limit beside a plain socket pair moving the same
// data, the most any one second moves while a download starts after the
// thread was held up, and the controller's activity while idle.
// Usage: bench_ratecontrol [seconds per figure, default 3]
// The default run takes about 80 seconds.
#include "transfer/RateController.h"
#include "transfer/RcTcpSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {
const qint64 KB = 1024;
const qint64 MB = 1024 * 1024;

double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Result
{
    double rate = 0; // bytes per second, all sockets together
    double worstShare = 0; // largest deviation of one socket from an equal share
    double cpuPerSecond = 0;
};

// n clients, rate-controlled or plain, connected to n plain peers on loopback.
class Rig
{
public:
    explicit Rig(int count, bool rateControlled = true)
    {
        server.listen(QHostAddress::LocalHost, 0);
        for (int i = 0; i < count; ++i) {
            QTcpSocket *client = rateControlled ? new RcTcpSocket : new QTcpSocket;
            client->connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
            server.waitForNewConnection(5000);
            clients.emplace_back(client);
            peers.emplace_back(server.nextPendingConnection());
            // With both ends in one thread, Nagle's wait for delayed
            // acknowledgements made more connections crawl (see below).
            peers.back()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        }
        for (auto &client : clients) {
            while (client->state() != QAbstractSocket::ConnectedState)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            auto *metered = qobject_cast<RcTcpSocket *>(client.get());
            QTcpSocket &connected = metered ? metered->innerSocket() : *client;
            connected.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (metered)
                RateController::instance()->addSocket(metered);
        }
        counts.assign(size_t(count), 0);
    }

    ~Rig()
    {
        for (auto &client : clients) {
            if (auto *metered = qobject_cast<RcTcpSocket *>(client.get()))
                RateController::instance()->removeSocket(metered);
        }
    }

    // Moves data in one direction for a warm-up and then `ms`, counting what
    // the receiving side reads during the measured part only.
    Result Run(bool download, qint64 limit, int ms, int warmUpMs = 500)
    {
        const qint64 backlog = limit > 0 ? qMax(2 * limit, 4 * MB) : 32 * MB;
        const QByteArray block(256 * int(KB), 'b');
        bool counting = false;
        std::vector<QMetaObject::Connection> links;
        for (size_t i = 0; i < clients.size(); ++i) {
            QTcpSocket *sender = download ? peers[i].get() : clients[i].get();
            QTcpSocket *receiver = download ? clients[i].get() : peers[i].get();
            links.push_back(QObject::connect(receiver, &QIODevice::readyRead, [this, i, receiver, &counting] {
                const qint64 got = receiver->readAll().size();
                if (counting)
                    counts[i] += got;
            }));
            auto feed = [sender, block, backlog] {
                while (sender->bytesToWrite() < backlog)
                    sender->write(block);
            };
            links.push_back(QObject::connect(sender, &QIODevice::bytesWritten, feed));
            feed();
        }
        QTimer feeder;
        QObject::connect(&feeder, &QTimer::timeout, [&] {
            for (size_t i = 0; i < clients.size(); ++i) {
                QTcpSocket *sender = download ? peers[i].get() : clients[i].get();
                while (sender->bytesToWrite() < backlog)
                    sender->write(block);
            }
        });
        feeder.start(100);

        // Past the first tick, which may grant a second's worth at once.
        Wait(warmUpMs);
        counting = true;
        const double cpuStart = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        Wait(ms);
        const double elapsed = clock.elapsed() / 1000.0;
        counting = false;
        const double cpu = CpuSeconds() - cpuStart;

        feeder.stop();
        for (const auto &link : links)
            QObject::disconnect(link);

        Result result;
        qint64 total = 0;
        for (qint64 count : counts)
            total += count;
        result.rate = total / elapsed;
        const double share = double(total) / counts.size();
        for (qint64 count : counts)
            result.worstShare = qMax(result.worstShare, qAbs(count - share) / share);
        result.cpuPerSecond = cpu / elapsed;
        return result;
    }

    // The most that any one second moved, as a share of `limit`: the
    // first download runs alone, the thread is held up for `stallMs`, as
    // the window's is while it adds a download, and the second download
    // starts then. Downloads only; `ms` in all.
    double WorstSecond(qint64 limit, int stallMs, int ms)
    {
        const QByteArray block(64 * int(KB), 'b');
        const qint64 backlog = qMax(2 * limit, 4 * MB);
        std::vector<std::pair<qint64, qint64>> arrivals; // ns from the start, bytes
        QElapsedTimer clock;
        std::vector<QMetaObject::Connection> links;
        std::vector<bool> feeding(clients.size(), false);
        const auto feed = [&] {
            for (size_t i = 0; i < clients.size(); ++i) {
                while (feeding[i] && peers[i]->bytesToWrite() < backlog)
                    peers[i]->write(block);
            }
        };
        for (auto &client : clients) {
            QTcpSocket *receiver = client.get();
            links.push_back(QObject::connect(receiver, &QIODevice::readyRead,
                [&, receiver] { arrivals.emplace_back(clock.nsecsElapsed(), receiver->readAll().size()); }));
        }
        QTimer feeder;
        QObject::connect(&feeder, &QTimer::timeout, feed);
        feeder.start(20);
        feeding[0] = true;
        feed();
        clock.start();
        QTimer::singleShot(ms / 3, [&] {
            QThread::msleep(ulong(stallMs));
            feeding[1] = true;
            feed();
        });
        Wait(ms);
        feeder.stop();
        for (const auto &link : links)
            QObject::disconnect(link);

        // Past the first second, which starts from nothing.
        qint64 worst = 0;
        const qint64 second = 1000000000;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            if (arrivals[i].first < second)
                continue;
            qint64 sum = 0;
            for (size_t j = i; j < arrivals.size() && arrivals[j].first < arrivals[i].first + second; ++j)
                sum += arrivals[j].second;
            worst = qMax(worst, sum);
        }
        return double(worst) / limit;
    }

private:
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    std::vector<qint64> counts;
};

QString Rate(double bytesPerSecond)
{
    if (bytesPerSecond >= MB)
        return QString::number(bytesPerSecond / MB, 'f', 2) + QLatin1String(" MB/s");
    return QString::number(bytesPerSecond / KB, 'f', 1) + QLatin1String(" KB/s");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    RateController *controller = RateController::instance();
    QJsonObject machine;
    machine.insert(QStringLiteral("seconds"), seconds);

    std::printf("%-10s %-10s %7s %14s %9s %12s\n", "direction", "limit", "sockets", "achieved", "error", "worst share");
    const struct
    {
        const char *name;
        qint64 limit;
    } limits[] = { { "64KB", 64 * KB }, { "1MB", MB }, { "20MB", 20 * MB } };
    for (const auto &limit : limits) {
        for (int sockets : { 1, 4 }) {
            for (bool download : { true, false }) {
                controller->setDownloadLimit(int(limit.limit));
                controller->setUploadLimit(int(limit.limit));
                Result result;
                {
                    Rig rig(sockets);
                    result = rig.Run(download, limit.limit, seconds * 1000);
                }
                const double error = (result.rate - limit.limit) / limit.limit;
                std::printf("%-10s %-10s %7d %14s %+8.2f%% %11.2f%%\n", download ? "download" : "upload", limit.name,
                    sockets, qPrintable(Rate(result.rate)), error * 100, result.worstShare * 100);
                std::fflush(stdout);
                const QString key = QStringLiteral("%1_%2_%3").arg(download ? "down" : "up", limit.name).arg(sockets);
                machine.insert(key + QLatin1String("_rate"), qRound64(result.rate));
                machine.insert(key + QLatin1String("_error_pct"), qRound(error * 10000) / 100.0);
                if (sockets > 1)
                    machine.insert(key + QLatin1String("_worst_share_pct"), qRound(result.worstShare * 10000) / 100.0);
            }
        }
    }

    // Any one second against the limit, with the thread held up while a
    // second download starts, and without.
    for (int stallMs : { 0, 480 }) {
        controller->setDownloadLimit(int(MB));
        controller->setUploadLimit(int(MB));
        double worst = 0;
        {
            Rig rig(2);
            worst = rig.WorstSecond(MB, stallMs, qMax(3, seconds) * 1000);
        }
        std::printf("%-10s %-10s %7d %14s   worst second %.1f%% of the limit, thread held %d ms\n", "download", "1MB",
            2, "", worst * 100, stallMs);
        std::fflush(stdout);
        machine.insert(QStringLiteral("worst_second_pct_held_%1ms").arg(stallMs), qRound(worst * 1000) / 10.0);
    }

    // No limit: the rate-controlled pair against a plain pair moving the
    // same data the same way. Each round opens fresh connections, and the
    // two kinds alternate so that the rest of the machine's load falls on both
    // alike. A loopback connection here sometimes keeps a small window and
    // crawls at ~40 MB/s for seconds, plain or not; the best round of each
    // kind is its rate once the connection has opened up.
    controller->setDownloadLimit(0);
    controller->setUploadLimit(0);
    const int rounds = 3;
    for (bool download : { true, false }) {
        Result plain;
        Result metered;
        for (int round = 0; round < rounds; ++round) {
            for (bool rateControlled : { false, true }) {
                Rig rig(1, rateControlled);
                const Result part = rig.Run(download, 0, seconds * 1000 / rounds, 1000);
                Result &best = rateControlled ? metered : plain;
                if (part.rate > best.rate)
                    best = part;
            }
        }
        const char *direction = download ? "download" : "upload";
        const double ratio = metered.rate / plain.rate;
        std::printf("%-10s %-10s %7d %14s   cpu %.2f s per s (both ends)\n", direction, "plain", 1,
            qPrintable(Rate(plain.rate)), plain.cpuPerSecond);
        std::printf("%-10s %-10s %7d %14s   cpu %.2f s per s (both ends), %.0f%% of plain\n", direction, "none", 1,
            qPrintable(Rate(metered.rate)), metered.cpuPerSecond, ratio * 100);
        std::fflush(stdout);
        const QString key = QLatin1String(download ? "down" : "up");
        machine.insert(key + QLatin1String("_plain_rate"), qRound64(plain.rate));
        machine.insert(key + QLatin1String("_unlimited_rate"), qRound64(metered.rate));
        machine.insert(key + QLatin1String("_unlimited_cpu_per_s"), qRound(metered.cpuPerSecond * 1000) / 1000.0);
        machine.insert(key + QLatin1String("_unlimited_vs_plain"), qRound(ratio * 1000) / 1000.0);
    }

    // Idle: sockets registered and connected, nothing to move.
    {
        controller->setDownloadLimit(int(MB));
        Rig rig(4);
        Wait(500);
        int ticks = 0;
        QObject::connect(controller->findChild<QTimer *>(), &QTimer::timeout, [&ticks] { ++ticks; });
        const double cpuStart = CpuSeconds();
        Wait(3000);
        const double cpu = CpuSeconds() - cpuStart;
        std::printf("idle 3 s with 4 registered sockets: %d ticks, cpu %.3f s\n", ticks, cpu);
        machine.insert(QStringLiteral("idle_ticks"), ticks);
        machine.insert(QStringLiteral("idle_cpu_s"), qRound(cpu * 1000) / 1000.0);
    }

    std::printf("BENCH ratecontrol %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
