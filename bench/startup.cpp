// Start-up benchmark: the time from starting a process to its main window
// being on the screen (offscreen), logged in anonymously to the stand-in
// service (a process of its own), with an empty queue and with a queue of
// 10,000 queued downloads, and the resident memory each queued task adds.
// Every start is a new process: this program run again as the window.
// Usage: bench_startup [tasks, default 10000] [starts of each, default 3]
#include "BenchSetup.h"
#include "mainwindow/Zevra.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
struct Start
{
    double ms = 0;
    qint64 residentBytes = 0;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Starts a window in `root` and waits for its "shown <resident bytes>".
Start StartWindow(const QString &root)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    WindowProcess::Start(process, root, {});
    const QByteArray line = WindowProcess::ReadLine(process, 120000);
    Start start { timer.nsecsElapsed() / 1e6, line.mid(6).toLongLong() };
    WindowProcess::End(process);
    if (!line.startsWith("shown ")) {
        std::fprintf(stderr, "the window did not come up; it logged:\n%s\n", WindowProcess::Log(root).constData());
        std::exit(1);
    }
    return start;
}

// The window process: its resident memory once it is shown.
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    std::printf("shown %lld\n", ResidentBytes());
    std::fflush(stdout);
    // The benchmark ends this process: closing would save the queue.
    return app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunWindow(argc, argv);

    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    const int taskCount = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int starts = argc > 2 ? QByteArray(argv[2]).toInt() : 3;

    StandinProcess standin;
    if (!standin.Start(home.path()))
        return 1;
    const QString empty = home.path() + QStringLiteral("/empty");
    const QString full = home.path() + QStringLiteral("/full");
    WindowProcess::PrepareFolder(empty, standin, 0);
    WindowProcess::PrepareFolder(full, standin, taskCount);

    // Alternating, so that a busy spell of the machine falls on both.
    std::vector<double> emptyMs, fullMs, emptyRss, fullRss;
    for (int i = 0; i < starts; ++i) {
        const Start a = StartWindow(empty);
        const Start b = StartWindow(full);
        emptyMs.push_back(a.ms);
        fullMs.push_back(b.ms);
        emptyRss.push_back(a.residentBytes);
        fullRss.push_back(b.residentBytes);
    }
    const double startEmpty = Median(emptyMs);
    const double startFull = Median(fullMs);
    const double perTask = taskCount > 0 ? (Median(fullRss) - Median(emptyRss)) / taskCount : 0;

    std::printf("%-30s %12s %12s\n", "queue", "start (ms)", "RSS (MB)");
    std::printf("%-30s %12.0f %12.1f\n", "empty", startEmpty, Median(emptyRss) / 1048576);
    std::printf("%-30s %12.0f %12.1f\n", qPrintable(QStringLiteral("%1 queued downloads").arg(taskCount)), startFull,
        Median(fullRss) / 1048576);
    std::printf("medians of %d starts each; resident memory per task %.0f bytes\n", starts, perTask);

    QJsonObject machine;
    machine.insert(QStringLiteral("start_empty_ms"), qRound(startEmpty));
    machine.insert(QStringLiteral("start_10k_ms"), qRound(startFull));
    machine.insert(
        QStringLiteral("start_10k_vs_empty"), startEmpty > 0 ? qRound(startFull / startEmpty * 100) / 100.0 : 0);
    machine.insert(QStringLiteral("rss_per_task_bytes"), qRound(perTask));
    std::printf("BENCH startup %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
