// Idle benchmark: the main window of an anonymous (free) account, logged in
// to the stand-in service (a process of its own), with the ad pop-up shown
// and 10,000 queued downloads, left alone for 60 s once it has settled: the
// share of one core it takes and how often its threads wake; then the same
// with 100,000 queued downloads. Each window runs in a process of its own
// (this program again), which also counts what woke its event loop, by kind
// and object, to tell what to look at.
// Usage: bench_idle [seconds, default 60] [tasks, default 10000]
//                   [large queue, default 100000; 0 for none]
#include "BenchSetup.h"
#include "dialogs/AdsPopup.h"
#include "mainwindow/Zevra.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {
// How long the window is left to finish its start (icons, the ad's first
// round) before the measurement.
constexpr int SettleMs = 5000;

// Counts what reaches the GUI thread's objects: timers, socket
// notifications, queued calls and repaints.
class WakeCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *kind = nullptr;
        switch (event->type()) {
        case QEvent::Timer: kind = "timer"; break;
        case QEvent::SockAct:
        case QEvent::SockClose: kind = "socket"; break;
        case QEvent::MetaCall: kind = "queued call"; break;
        case QEvent::UpdateRequest: kind = "repaint"; break;
        default: return false;
        }
        QString name = QLatin1String(kind) + QLatin1Char(' ') + QLatin1String(watched->metaObject()->className());
        // A timer or notifier says little; its owner tells whose it is.
        for (QObject *owner = watched->parent(); owner && name.count(QLatin1Char('<')) < 2; owner = owner->parent())
            name += QStringLiteral(" <") + QLatin1String(owner->metaObject()->className());
        ++counts[name];
        return false;
    }
    QMap<QString, int> counts;
};

struct Usage
{
    double cpuSeconds = 0;
    long voluntary = 0;
    long involuntary = 0;
};

// This process with all its threads, those ended included.
Usage Now()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return { usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
        usage.ru_nvcsw, usage.ru_nivcsw };
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window process: prints "idle <cpu s> <voluntary> <involuntary> <s>",
// then a "woke <count> <what>" line per source, then "end".
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = QByteArray(argv[2]).toInt();
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    QElapsedTimer waited;
    waited.start();
    while (!(window->adsPopup && window->adsPopup->isVisible()) && waited.elapsed() < 60000)
        Wait(100);
    if (!window->adsPopup || !window->adsPopup->isVisible()) {
        std::fprintf(stderr, "the ad pop-up did not show\n");
        return 1;
    }
    Wait(SettleMs);

    WakeCounter counter;
    app.installEventFilter(&counter);
    QElapsedTimer clock;
    const Usage before = Now();
    clock.start();
    Wait(seconds * 1000);
    const Usage after = Now();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    app.removeEventFilter(&counter);

    std::printf("idle %f %ld %ld %f\n", after.cpuSeconds - before.cpuSeconds, after.voluntary - before.voluntary,
        after.involuntary - before.involuntary, elapsed);
    for (auto source = counter.counts.cbegin(); source != counter.counts.cend(); ++source)
        std::printf("woke %d %s\n", source.value(), qPrintable(source.key()));
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}

// What a window left idle took.
struct Idle
{
    double cpu = 0;
    double voluntary = 0;
    double involuntary = 0;
    double elapsed = 0;
};

// Runs an idle window with `taskCount` queued downloads for `seconds`,
// prints what woke it and returns what it took; false when it gave no
// figures.
bool MeasureIdle(const QString &root, const StandinProcess &standin, int taskCount, int seconds, Idle *measured)
{
    WindowProcess::PrepareFolder(root, standin, taskCount);
    QProcess process;
    WindowProcess::Start(process, root, { QString::number(seconds) });
    const int bound = 120000 + SettleMs + seconds * 1000;
    QList<QByteArray> idle;
    QList<QPair<int, QByteArray>> sources;
    for (QByteArray line = WindowProcess::ReadLine(process, bound); !line.isEmpty() && line != "end";
         line = WindowProcess::ReadLine(process, 10000)) {
        if (line.startsWith("idle "))
            idle = line.split(' ');
        else if (line.startsWith("woke ")) {
            const int space = line.indexOf(' ', 5);
            sources.append({ line.mid(5, space - 5).toInt(), line.mid(space + 1) });
        }
    }
    WindowProcess::End(process);
    if (idle.size() != 5) {
        std::fprintf(stderr, "the window gave no figures; it logged:\n%s\n", WindowProcess::Log(root).constData());
        return false;
    }
    *measured = { idle.at(1).toDouble(), idle.at(2).toDouble(), idle.at(3).toDouble(), idle.at(4).toDouble() };

    std::sort(sources.begin(), sources.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("%-60s %10s\n", "what woke the GUI thread", "per second");
    for (const auto &source : qAsConst(sources))
        std::printf("%-60s %10.2f\n", source.second.constData(), source.first / measured->elapsed);
    std::printf("%d queued tasks, %.0f s: CPU %.3f s (%.2f %% of a core), %.0f voluntary and %.0f involuntary "
                "context switches\n\n",
        taskCount, measured->elapsed, measured->cpu, measured->cpu / measured->elapsed * 100, measured->voluntary,
        measured->involuntary);
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunWindow(argc, argv);

    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const int taskCount = argc > 2 ? QByteArray(argv[2]).toInt() : 10000;
    const int largeCount = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;

    StandinProcess standin;
    if (!standin.Start(home.path()))
        return 1;
    Idle idle;
    if (!MeasureIdle(home.path() + QStringLiteral("/window"), standin, taskCount, seconds, &idle))
        return 1;
    Idle large;
    if (largeCount > 0 && !MeasureIdle(home.path() + QStringLiteral("/large"), standin, largeCount, seconds, &large))
        return 1;

    const auto share
        = [](const Idle &measured) { return qRound(measured.cpu / measured.elapsed * 100 * 1000) / 1000.0; };
    const auto wakeups = [](const Idle &measured) { return qRound(measured.voluntary / measured.elapsed * 10) / 10.0; };
    QJsonObject machine;
    machine.insert(QStringLiteral("cpu_pct_60s"), share(idle));
    machine.insert(QStringLiteral("wakeups_per_s"), wakeups(idle));
    if (largeCount > 0) {
        machine.insert(QStringLiteral("cpu_pct_60s_100k"), share(large));
        machine.insert(QStringLiteral("wakeups_per_s_100k"), wakeups(large));
    }
    std::printf("BENCH idle %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
