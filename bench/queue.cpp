// Queue-file benchmark: saves a queue of 10,000 tasks (downloads and
// uploads, queued, paused and finished) and loads it again with its rows,
// as a start of the program does; then loads a queue file of 100,000 such
// tasks once.
// Usage: bench_queue [tasks, default 10000] [rounds, default 5]
//                    [large queue, default 100000]
#include "BenchSetup.h"
#include "standin/HashcodeMaker.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
double Ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}
} // namespace

int main(int argc, char *argv[])
{
    // Never the real data folder: the queue file goes to a temporary one.
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const int largeCount = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;

    Tasks *tasks = Tasks::instance();
    auto owner = std::make_unique<QObject>();
    BenchTaskLists taskLists(owner.get());
    const QList<MyListWidget *> &lists = taskLists.lists;

    const Task::TaskStatus statuses[] = { Task::Queued, Task::Paused, Task::Done, Task::Queued };
    for (int i = 0; i < count; ++i) {
        Task *task = new Task(owner.get());
        task->hashcode.Decrypt(HashcodeMaker::ForFile(QStringLiteral("file %1.avi").arg(i), 1000 + i, 1).Text());
        task->isUpload = false;
        task->folder = home.path();
        task->status = statuses[i % 4];
        task->elapsedMs = i;
        task->date = QDateTime::currentDateTime();
        const bool done = task->status == Task::Done;
        task->PrepareRow(lists.at(done ? Tasks::DownloadedList : Tasks::DownloadList),
            done ? Task::FinishedRow : Task::ActiveRow, QIcon(), false);
        task->id = i + 1;
        tasks->tasks.append(task);
    }

    QList<double> saves;
    QList<double> loads;
    QList<double> loadsCpu;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        tasks->Save(false);
        saves << Ms(timer);

        // A new start: no tasks, no rows, then the file read back.
        tasks->tasks.clear();
        owner = std::make_unique<QObject>();
        for (MyListWidget *list : qAsConst(lists))
            list->clear();
        tasks->ResetLoaded();
        const double cpu = ProcessCpuSeconds();
        timer.restart();
        tasks->Load(owner.get());
        loads << Ms(timer);
        loadsCpu << (ProcessCpuSeconds() - cpu) * 1000;
        if (tasks->tasks.size() != count) {
            std::fprintf(stderr, "loaded %d of %d tasks\n", int(tasks->tasks.size()), count);
            return 1;
        }
    }
    const QString queuePath = home.path() + QStringLiteral("/Zevra/tasks.bin");
    const qint64 fileSize = QFileInfo(queuePath).size();

    // The large queue, written as the program writes it, then one start.
    if (!WriteQueueFile(queuePath, QueueRecords(largeCount, home.path(), { std::begin(statuses), std::end(statuses) })))
        return 1;
    tasks->tasks.clear();
    owner = std::make_unique<QObject>();
    for (MyListWidget *list : qAsConst(lists))
        list->clear();
    tasks->ResetLoaded();
    // In CPU time, which a busy machine does not inflate: the process's, as
    // the load reads hashcodes on the thread pool too.
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer largeTimer;
    largeTimer.start();
    tasks->Load(owner.get());
    const double largeWall = Ms(largeTimer);
    const double largeLoad = (ProcessCpuSeconds() - cpu) * 1000;
    if (tasks->tasks.size() != largeCount) {
        std::fprintf(stderr, "loaded %d of %d tasks\n", int(tasks->tasks.size()), largeCount);
        return 1;
    }

    // How the load grows with the queue, in CPU time at both sizes: a busy
    // machine changes neither.
    const double loadCpu = Median(loadsCpu);
    const double growth = loadCpu > 0 ? largeLoad / loadCpu : 0;

    std::printf(
        "%-8s %10s %12s %12s %12s %12s\n", "tasks", "file", "save (ms)", "load (ms)", "load (CPU ms)", "target");
    std::printf("%-8d %9.1fM %12.1f %12.1f %12.1f %12s\n", count, fileSize / 1048576.0, Median(saves), Median(loads),
        loadCpu, "<100 / <1000");
    std::printf("%-8d %10s %12s %12.0f %12.1f %12s\n", largeCount, "", "", largeWall, largeLoad, "<2000 CPU");
    std::printf("the large load's CPU time is %.2f times the small one's (%.1f times the tasks)\n", growth,
        double(largeCount) / count);
    QJsonObject machine;
    machine.insert(QStringLiteral("tasks"), count);
    machine.insert(QStringLiteral("save_ms"), Median(saves));
    machine.insert(QStringLiteral("load_ms"), Median(loads));
    machine.insert(QStringLiteral("file_bytes"), fileSize);
    machine.insert(QStringLiteral("load_100k_ms"), qRound(largeLoad));
    machine.insert(QStringLiteral("load_100k_wall_ms"), qRound(largeWall));
    machine.insert(QStringLiteral("load_cpu_ms"), qRound(loadCpu * 10) / 10.0);
    machine.insert(QStringLiteral("load_100k_vs_10k"), qRound(growth * 100) / 100.0);
    std::printf("BENCH queue %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    owner.reset();
    return 0;
}
