// What answers from outside cost the program at most: the memory and time
// one web fetch takes for a packed feed page that unpacks to a gigabyte, for
// an ad address that answers an error with an endless body and for one whose
// header never ends (with what the process spends in the idle seconds after
// it, and the threads it has then), for a feed whose ten redirects each set
// 3,000 new cookies (with the longest the fetching thread was held), and how
// long
// the free-space round holds its caller for a login answer naming 15,000
// file servers that never answer.
//
//     bench_bounds [deadline of the error page and the endless header in ms, default 30000]
//
// The web site answers from this process's main thread while the fetch
// waits on a thread of its own, so that it sends as fast as the connection
// takes it, as a site on another machine would. The file servers are one
// loopback port whose queue is full: a connection to it neither succeeds
// nor fails.
#include "BenchSetup.h"

#include "core/WebFetch.h"
#include "feeds/FeedFetch.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"
#include "support/PackedZeros.h"
#include "support/PeakMemory.h"
#include "support/SilentPort.h"
#include "transfer/Servers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookieJar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {
const qint64 MiB = 1024 * 1024;

void Discard(QtMsgType, const QMessageLogContext &, const QString &) { }

double CpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

struct Figure
{
    QString name;
    double wallMs = 0;
    double cpuMs = 0;
    double heldMiB = 0; // the peak memory above the start's
    QString outcome;
};

// Runs `work`, on a thread of its own while this thread's loop serves when
// `beside` is set, else on this thread.
Figure Measure(const QString &name, bool beside, const std::function<QString()> &work)
{
    Figure figure;
    figure.name = name;
    ResetPeakMemory();
    const qint64 before = PeakMemory();
    const double cpu = CpuMs();
    QElapsedTimer wall;
    wall.start();
    if (beside) {
        std::unique_ptr<QThread> worker(QThread::create([&] { figure.outcome = work(); }));
        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
    } else {
        figure.outcome = work();
    }
    figure.wallMs = double(wall.nsecsElapsed()) / 1e6;
    figure.cpuMs = CpuMs() - cpu;
    figure.heldMiB = double(PeakMemory() - before) / double(MiB);
    return figure;
}

QString Outcome(const WebFetch::Result &result)
{
    return result.Ok() ? QStringLiteral("ok, %1 bytes").arg(result.received) : result.why;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QCoreApplication app(argc, argv);
    QSettings *settings = OpenThrowAwaySettings(home);
    qInstallMessageHandler(Discard);
    const int errorDeadline = argc > 1 ? QByteArray(argv[1]).toInt() : 30000;

    StandinWebSite site;
    site.Listen();
    const QByteArray packed = PackedZeros(1024);
    site.feeds.Set(QStringLiteral("/packed"), { 200, { "Content-Encoding: gzip" }, packed, 0 });
    site.feeds.Set(QStringLiteral("/error"), { 500, {}, QByteArray(65536, 'x'), 0, true });
    StandinFeedPages::Page endlessHeader;
    endlessHeader.headerEnd = StandinFeedPages::HeaderEnd::NeverInOneLine;
    site.feeds.Set(QStringLiteral("/header"), endlessHeader);
    QList<StandinFeedPages::Page> flood;
    for (int redirect = 0, name = 0; redirect < 10; ++redirect) {
        StandinFeedPages::Page page { 302, { "Location: /flood" }, {}, 0 };
        for (int cookie = 0; cookie < 3000; ++cookie, ++name)
            page.headers << "Set-Cookie: " + QByteArray::number(name, 36) + "=1";
        flood << page;
    }
    flood << StandinFeedPages::Page { 200, {}, "the feed", 0 };
    site.feeds.SetSequence(QStringLiteral("/flood"), flood);
    const QUrl web = site.Url();

    QList<Figure> figures;
    // A feed page, fetched as a feed check fetches it.
    figures << Measure(QStringLiteral("packed feed page, 1 GiB unpacked"), true, [&] {
        return Outcome(WebFetch(QUrl(web.toString() + QStringLiteral("/packed")))
                           .Stall(30000)
                           .Deadline(120000)
                           .Cap(FeedFetch::MaxBodyBytes)
                           .Redirects(FeedFetch::MaxRedirects)
                           .Accept(200, 399)
                           .Get());
    });
    // An ad picture, fetched as the ad widget fetches it.
    figures << Measure(QStringLiteral("endless error page"), true, [&] {
        return Outcome(
            WebFetch(QUrl(web.toString() + QStringLiteral("/error"))).Deadline(errorDeadline).Cap(8 * MiB).Get());
    });

    // The same with a header that never ends, then two idle seconds in
    // which nothing of the fetch should be left running.
    figures << Measure(QStringLiteral("endless header line"), true, [&] {
        return Outcome(
            WebFetch(QUrl(web.toString() + QStringLiteral("/header"))).Deadline(errorDeadline).Cap(8 * MiB).Get());
    });
    figures << Measure(QStringLiteral("2 s idle after it"), false, [] {
        QEventLoop idle;
        QTimer::singleShot(2000, &idle, &QEventLoop::quit);
        idle.exec();
        return QStringLiteral("%1 threads")
            .arg(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    });

    // A timer on the fetching thread measures the longest it was held.
    qint64 longestHold = 0;
    figures << Measure(QStringLiteral("cookie flood, 10 redirects"), true, [&] {
        QNetworkCookieJar jar;
        QElapsedTimer sinceTick;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] { longestHold = qMax(longestHold, sinceTick.restart()); });
        sinceTick.start();
        ticks.start(10);
        const WebFetch::Result result = WebFetch(QUrl(web.toString() + QStringLiteral("/flood")))
                                            .Stall(30000)
                                            .Deadline(120000)
                                            .Cap(FeedFetch::MaxBodyBytes)
                                            .Redirects(FeedFetch::MaxRedirects)
                                            .Accept(200, 399)
                                            .Get(jar);
        longestHold = qMax(longestHold, sinceTick.elapsed());
        return Outcome(result) + QStringLiteral(", thread held %1 ms at most").arg(longestHold);
    });

    // The round holds the thread that asks, as the upload's holds the
    // window's; the list is the login answer's, cut or not as it arrives.
    SilentPort silent;
    settings->setValue(QStringLiteral("Connection/FSPort"), silent.port());
    QList<StandinLoginService::FileServer> records;
    for (int id = 1; id <= 15000; ++id) {
        StandinLoginService::FileServer record;
        record.id = id;
        record.address = QStringLiteral("127.0.0.1:%1").arg(silent.port());
        record.spaceQuery = QStringLiteral("s=%1").arg(id);
        record.freeSpace = MiB;
        records << record;
    }
    const QByteArray block = StandinLoginService::ServerBlock(records);
    Servers *servers = Servers::instance();
    // As the list arrives, and with a limit that lets it all in.
    for (const QVariant &most : { QVariant(), QVariant(records.size()) }) {
        if (most.isValid())
            settings->setValue(QStringLiteral("Connection/MaxFileServers"), most);
        servers->Unserialize(block);
        const int listed = servers->servers.size();
        servers->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-301);
        figures << Measure(QStringLiteral("free-space round, 15000 silent servers"), false, [servers, listed] {
            servers->checkFreeSpace();
            return QStringLiteral("%1 servers listed").arg(listed);
        });
    }

    std::printf("%-42s %10s %10s %10s  %s\n", "case", "wall ms", "cpu ms", "held MiB", "outcome");
    QJsonObject machine;
    const char *keys[] = { "packed_page", "endless_error_page", "endless_header", "idle_after_endless_header",
        "cookie_flood", "space_round", "space_round_uncut" };
    for (int i = 0; i < figures.size(); ++i) {
        const Figure &figure = figures.at(i);
        std::printf("%-42s %10.0f %10.0f %10.1f  %s\n", qPrintable(figure.name), figure.wallMs, figure.cpuMs,
            figure.heldMiB, qPrintable(figure.outcome));
        machine.insert(QStringLiteral("%1_wall_ms").arg(QLatin1String(keys[i])), qRound(figure.wallMs));
        machine.insert(QStringLiteral("%1_cpu_ms").arg(QLatin1String(keys[i])), qRound(figure.cpuMs));
        machine.insert(QStringLiteral("%1_held_mib").arg(QLatin1String(keys[i])), qRound(figure.heldMiB * 10) / 10.0);
    }
    machine.insert(QStringLiteral("cookie_flood_longest_hold_ms"), longestHold);
    machine.insert(QStringLiteral("error_deadline_ms"), errorDeadline);
    std::printf("BENCH bounds %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
