// Start-up benchmark: the time from starting a process to its main window
// being on the screen (offscreen), logged in anonymously to the stand-in
// service (a process of its own), with an empty queue and with queues of
// 10,000 and 100,000 queued downloads, and the resident memory each queued
// task adds. Beside the wall time, the CPU time the window's process spent
// until then, all its threads counted, which a busy machine does not
// inflate as it does the wall time. Every start is a new process: this
// program run again as the window.
// Usage: bench_startup [tasks, default 10000] [starts of each, default 3]
//                      [large queue, default 100000; 0 for none]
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
// What the starts of one queue measured, start by start.
struct Starts
{
    std::vector<double> ms, cpuMs, residentBytes;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Starts a window in `root`, waits for its "shown <resident bytes> <CPU
// seconds>" and adds the start to `starts`.
void StartWindow(const QString &root, Starts *starts)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    WindowProcess::Start(process, root, {});
    const QByteArray line = WindowProcess::ReadLine(process, 120000);
    const double ms = timer.nsecsElapsed() / 1e6;
    WindowProcess::End(process);
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 3 || words.first() != "shown") {
        std::fprintf(stderr, "the window did not come up; it logged:\n%s\n", WindowProcess::Log(root).constData());
        std::exit(1);
    }
    starts->ms.push_back(ms);
    starts->residentBytes.push_back(words.at(1).toDouble());
    starts->cpuMs.push_back(words.at(2).toDouble() * 1000);
}

// The window process: its resident memory and the CPU time it took, once it
// is shown.
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    std::printf("shown %lld %f\n", ResidentBytes(), ProcessCpuSeconds());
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
    const int largeCount = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;

    StandinProcess standin;
    if (!standin.Start(home.path()))
        return 1;
    const QString empty = home.path() + QStringLiteral("/empty");
    const QString full = home.path() + QStringLiteral("/full");
    const QString large = home.path() + QStringLiteral("/large");
    WindowProcess::PrepareFolder(empty, standin, 0);
    WindowProcess::PrepareFolder(full, standin, taskCount);
    if (largeCount > 0)
        WindowProcess::PrepareFolder(large, standin, largeCount);

    // In turn, so that a busy spell of the machine falls on all of them.
    Starts emptyStarts, fullStarts, largeStarts;
    for (int i = 0; i < starts; ++i) {
        StartWindow(empty, &emptyStarts);
        StartWindow(full, &fullStarts);
        if (largeCount > 0)
            StartWindow(large, &largeStarts);
    }
    const double startEmpty = Median(emptyStarts.ms);
    const double cpuEmpty = Median(emptyStarts.cpuMs);
    const double perTask
        = taskCount > 0 ? (Median(fullStarts.residentBytes) - Median(emptyStarts.residentBytes)) / taskCount : 0;
    const auto ratio = [](double value, double base) { return base > 0 ? qRound(value / base * 100) / 100.0 : 0; };

    std::printf("%-30s %12s %12s %12s\n", "queue", "start (ms)", "CPU (ms)", "RSS (MB)");
    const auto row = [](const QString &queue, const Starts &measured) {
        std::printf("%-30s %12.0f %12.0f %12.1f\n", qPrintable(queue), Median(measured.ms), Median(measured.cpuMs),
            Median(measured.residentBytes) / 1048576);
    };
    row(QStringLiteral("empty"), emptyStarts);
    row(QStringLiteral("%1 queued downloads").arg(taskCount), fullStarts);
    if (largeCount > 0)
        row(QStringLiteral("%1 queued downloads").arg(largeCount), largeStarts);
    std::printf("medians of %d starts each; resident memory per task %.0f bytes\n", starts, perTask);

    QJsonObject machine;
    machine.insert(QStringLiteral("start_empty_ms"), qRound(startEmpty));
    machine.insert(QStringLiteral("start_10k_ms"), qRound(Median(fullStarts.ms)));
    machine.insert(QStringLiteral("start_10k_vs_empty"), ratio(Median(fullStarts.ms), startEmpty));
    machine.insert(QStringLiteral("start_empty_cpu_ms"), qRound(cpuEmpty));
    machine.insert(QStringLiteral("start_10k_cpu_ms"), qRound(Median(fullStarts.cpuMs)));
    machine.insert(QStringLiteral("start_10k_cpu_vs_empty"), ratio(Median(fullStarts.cpuMs), cpuEmpty));
    if (largeCount > 0) {
        machine.insert(QStringLiteral("start_100k_ms"), qRound(Median(largeStarts.ms)));
        machine.insert(QStringLiteral("start_100k_vs_empty"), ratio(Median(largeStarts.ms), startEmpty));
        machine.insert(QStringLiteral("start_100k_cpu_ms"), qRound(Median(largeStarts.cpuMs)));
        machine.insert(QStringLiteral("start_100k_cpu_vs_empty"), ratio(Median(largeStarts.cpuMs), cpuEmpty));
    }
    machine.insert(QStringLiteral("rss_per_task_bytes"), qRound(perTask));
    std::printf("BENCH startup %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
