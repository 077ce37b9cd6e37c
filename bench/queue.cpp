// Queue-file benchmark: saves a queue of 10,000 tasks (downloads and
// uploads, queued, paused and finished), then loads it with its rows as a
// start of the program does, and a queue file of 100,000 such tasks too.
// Each load runs in a new process (this program again), as a start does:
// a load into a process whose heap was used before reuses the memory freed
// there, which no start finds, so a large load into fresh memory set beside
// small loads into used memory would count page faults and heap growth that
// only the large one pays. The loads of both sizes take turns, so that a
// busy spell of the machine falls on both.
// Usage: bench_queue [tasks, default 10000] [rounds, default 5]
//                    [large queue, default 100000; 0 for none]
#include "BenchSetup.h"
#include "standin/HashcodeMaker.h"
#include "transfer/QueueJournal.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
double Ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// What the loads of one queue file measured, load by load.
struct Loads
{
    std::vector<double> ms, cpuMs;
};

// The load process: reads the queue file of its data folder once, prints
// "loaded <ms> <CPU ms>" and waits to be ended (its tasks are not freed).
int RunLoad(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    const int expected = QByteArray(argv[2]).toInt();
    QObject owner;
    BenchTaskLists taskLists(&owner, false);
    Tasks *tasks = Tasks::instance();
    // In CPU time of the whole process, as the load reads hashcodes on the
    // thread pool too; a busy machine does not inflate it.
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    tasks->Load(&owner);
    const double wall = Ms(timer);
    const double cpuMs = (ProcessCpuSeconds() - cpu) * 1000;
    if (tasks->tasks.size() != expected) {
        std::fprintf(stderr, "loaded %d of %d tasks\n", int(tasks->tasks.size()), expected);
        return 1;
    }
    std::printf("loaded %f %f\n", wall, cpuMs);
    std::fflush(stdout);
    return app.exec();
}

// Makes the folders of a load process in `root`; the queue file goes to
// QueuePath(root).
QString PrepareLoadFolder(const QString &root)
{
    for (const char *folder : { "home", "data/Zevra", "cache", "config", "runtime", "tmp" })
        QDir(root).mkpath(QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return root + QStringLiteral("/data/Zevra/tasks.bin");
}

// Loads the queue file of `root` in a new process and adds what it took.
void MeasureLoad(const QString &root, int expected, Loads *loads)
{
    QProcess process;
    WindowProcess::Start(process, root, { QString::number(expected) });
    const QByteArray line = WindowProcess::ReadLine(process, 300000);
    WindowProcess::End(process);
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 3 || words.first() != "loaded") {
        std::fprintf(stderr, "the load failed; it logged:\n%s\n", WindowProcess::Log(root).constData());
        std::exit(1);
    }
    loads->ms.push_back(words.at(1).toDouble());
    loads->cpuMs.push_back(words.at(2).toDouble());
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunLoad(argc, argv);

    // Never the real data folder: the queue file goes to a temporary one.
    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    const int largeCount = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;

    Tasks *tasks = Tasks::instance();
    QObject owner;
    BenchTaskLists taskLists(&owner);
    const QList<MyListWidget *> &lists = taskLists.lists;

    const Task::TaskStatus statuses[] = { Task::Queued, Task::Paused, Task::Done, Task::Queued };
    for (int i = 0; i < count; ++i) {
        Task *task = new Task(&owner);
        task->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("file %1.avi").arg(i), 1000 + i, 1).Text());
        task->SetUpload(false);
        task->SetFolder(home.path());
        task->status = statuses[i % 4];
        task->SetElapsedMs(i);
        task->SetDate(QDateTime::currentDateTime());
        const bool done = task->status == Task::Done;
        task->PrepareRow(lists.at(done ? Tasks::DownloadedList : Tasks::DownloadList),
            done ? Task::FinishedRow : Task::ActiveRow, QIcon(), false);
        task->id = i + 1;
        tasks->tasks.append(task);
    }

    // Each save, until it is on the disk, with every task changed since the
    // last: the first writes the queue whole, the later ones add every
    // record to the journal beside it.
    std::vector<double> saves;
    for (int round = 0; round < rounds; ++round) {
        for (Task *task : qAsConst(tasks->tasks))
            task->SetElapsedMs(task->elapsedMs() + 1);
        QElapsedTimer timer;
        timer.start();
        tasks->Save(false);
        tasks->WaitForSaves();
        saves.push_back(Ms(timer));
    }
    // A fold of the journal under way ends before the files are copied.
    tasks->ReleaseQueueFiles();
    const QString queuePath = home.path() + QStringLiteral("/Zevra/tasks.bin");
    const qint64 fileSize = QFileInfo(queuePath).size();

    // The small queue as saved above, the large one written as the program
    // writes it.
    const QString small = home.path() + QStringLiteral("/small");
    const QString large = home.path() + QStringLiteral("/large");
    const QString smallPath = PrepareLoadFolder(small);
    const QPair<QString, QString> copies[]
        = { { queuePath, smallPath }, { QueueJournal::PathBeside(queuePath), QueueJournal::PathBeside(smallPath) } };
    for (const auto &copy : copies) {
        if (QFile::exists(copy.first) && !QFile::copy(copy.first, copy.second)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(copy.first));
            return 1;
        }
    }
    if (largeCount > 0
        && !WriteQueueFile(PrepareLoadFolder(large),
            QueueRecords(largeCount, home.path(), { std::begin(statuses), std::end(statuses) })))
        return 1;

    Loads smallLoads, largeLoads;
    for (int round = 0; round < rounds; ++round) {
        MeasureLoad(small, count, &smallLoads);
        if (largeCount > 0)
            MeasureLoad(large, largeCount, &largeLoads);
    }

    // How the load grows with the queue, in CPU time at both sizes: a busy
    // machine changes neither.
    const double loadCpu = Median(smallLoads.cpuMs);
    const double largeLoad = Median(largeLoads.cpuMs);
    const double growth = loadCpu > 0 ? largeLoad / loadCpu : 0;

    std::printf(
        "%-8s %10s %12s %12s %14s %12s\n", "tasks", "file", "save (ms)", "load (ms)", "load (CPU ms)", "target");
    std::printf("%-8d %9.1fM %12.1f %12.1f %14.1f %12s\n", count, fileSize / 1048576.0, Median(saves),
        Median(smallLoads.ms), loadCpu, "<100 / <1000");
    if (largeCount > 0) {
        std::printf(
            "%-8d %10s %12s %12.0f %14.1f %12s\n", largeCount, "", "", Median(largeLoads.ms), largeLoad, "<2000 CPU");
        std::printf("the large load's CPU time is %.2f times the small one's (%.1f times the tasks)\n", growth,
            double(largeCount) / count);
    }
    std::printf("medians of %d loads of each, each in a new process\n", rounds);
    QJsonObject machine;
    machine.insert(QStringLiteral("tasks"), count);
    machine.insert(QStringLiteral("save_ms"), Median(saves));
    machine.insert(QStringLiteral("load_ms"), Median(smallLoads.ms));
    machine.insert(QStringLiteral("file_bytes"), fileSize);
    machine.insert(QStringLiteral("load_cpu_ms"), qRound(loadCpu * 10) / 10.0);
    if (largeCount > 0) {
        machine.insert(QStringLiteral("load_100k_ms"), qRound(largeLoad));
        machine.insert(QStringLiteral("load_100k_wall_ms"), qRound(Median(largeLoads.ms)));
        machine.insert(QStringLiteral("load_100k_vs_10k"), qRound(growth * 100) / 100.0);
    }
    std::printf("BENCH queue %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
