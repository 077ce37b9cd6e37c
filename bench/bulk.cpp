// Actions on many rows in the real main window, offscreen, against the
// stand-in: 2,000 queued downloads and one running are all selected, paused
// and moved to the queue again, then deleted; 20,000 more are queued and
// deleted, to show how the deletion grows with the rows. Each action is
// timed from the click until the window is free again, and the queue file's
// writes are counted by inotify once every task has reached its new status,
// which the file must then hold; a deletion must leave neither rows nor
// records.
// Last, 100,000 downloads, one of them running, are all selected, paused,
// started (as many as may run; the limit's message is closed at once),
// moved to the queue and deleted: each action is timed with the pass of
// the event loop that follows it, and the one queue write it ends with is
// timed on its own.
// Then three rounds add as many downloads and delete them all, after which
// the memory the process holds tells whether deleted tasks stay.
// Usage: bench_bulk [rows, default 2000] [rows deleted second, default 20000]
//                   [rows of the large run, default 100000; 0: none]
#include "BenchSetup.h"
#include "WindowBench.h"
#include "core/Tools.h"
#include "mainwindow/WindowWorld.h"
#include "mainwindow/Zevra.h"
#include "support/PeakMemory.h"
#include "support/WriteCounter.h"
#include "transfer/QueueFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <malloc.h>

namespace {
struct Outcome
{
    double ms = 0;
    double cpuMs = 0; // of the window's thread, where measured
    int writes = 0;
    bool settled = false; // every task reached the status within the bound
    // Records of the queue file whose status is not the task's; after a
    // deletion, the records left.
    int stale = 0;
};

// The records of the queue file and its journal once what was saved so far
// is written, which a count of the writes waits for too.
QList<QueueFile::Record> SavedRecords()
{
    Tasks::instance()->WaitForSaves();
    QList<QueueFile::Record> records;
    Tasks::ReadStored(&records);
    return records;
}

// Triggers `action` with every row selected and waits, bounded, until each
// task is in `status`.
Outcome Run(WindowWorld &world, QAction *action, Task::TaskStatus status, WriteCounter &writes)
{
    writes.Take();
    world.DownloadList()->selectAll();
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    action->trigger();
    outcome.ms = timer.nsecsElapsed() / 1e6;
    const QList<Task *> tasks = world.Downloads();
    outcome.settled = QTest::qWaitFor(
        [&tasks, status] {
            return std::all_of(
                tasks.cbegin(), tasks.cend(), [status](const Task *task) { return task->status == status; });
        },
        10000);
    QCoreApplication::sendPostedEvents();

    QHash<QString, int> saved;
    const QList<QueueFile::Record> records = SavedRecords();
    outcome.writes = writes.Take();
    for (const QueueFile::Record &record : records)
        saved.insert(record.hashcode, record.status);
    for (const Task *task : tasks)
        outcome.stale += saved.value(task->hashcode().text, -1) != task->status;
    return outcome;
}

// Deletes every row of the downloads list, selected with Ctrl+A, with the
// tool-bar X, the question answered Yes, and waits, bounded, until every
// task has gone.
Outcome Delete(WindowWorld &world, WriteCounter &writes)
{
    writes.Take();
    // As a user does: a click on the first row, which becomes the current
    // one, then Ctrl+A.
    MyListWidget *list = world.DownloadList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    Outcome outcome;
    const double cpu = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    world.window->ui.actionUsun->trigger();
    // The rows go on the passes of the event loop after the click: the
    // window answers once they are through.
    QCoreApplication::processEvents();
    outcome.ms = timer.nsecsElapsed() / 1e6;
    outcome.cpuMs = (ThreadCpuSeconds() - cpu) * 1000;
    outcome.settled = QTest::qWaitFor(
        [&world] { return world.Downloads().isEmpty() && world.DownloadList()->topLevelItemCount() == 0; }, 10000);
    QCoreApplication::sendPostedEvents();
    outcome.stale = SavedRecords().size();
    outcome.writes = writes.Take();
    return outcome;
}

void AddQueued(Zevra *window, WindowWorld &world, int count)
{
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    for (int i = 0; i < count; ++i)
        window->AddDownloadTask(
            WindowWorld::Code(QStringLiteral("file %1.avi").arg(i), 1000 + i), world.Path("Downloads"), true);
}

// Starts a slow download of `name` and waits, bounded, until it moves data.
bool StartRunning(WindowWorld &world, const QString &name)
{
    world.files1.writeMode = StandinFileServer::WriteMode::Paced;
    world.files1.paceBytes = 1024;
    world.window->AddDownloadTask(world.Store(name, QByteArray(4 << 20, 'r')), world.Path("Downloads"), false);
    return QTest::qWaitFor(
        [&world] {
            const QList<Task *> tasks = world.Downloads();
            return std::any_of(tasks.cbegin(), tasks.cend(), [](const Task *task) { return task->doneBytes > 0; });
        },
        10000);
}

// An action on many rows, with the one queue write it ends with timed on
// its own as well: what the action costs without it is the difference.
struct LargeOutcome
{
    Outcome action;
    double saveMs = 0;
    double saveCpuMs = 0;
};

// Triggers `action` with every row of the downloads list selected and
// times it with the pass of the event loop that follows, as the window is
// held until then; waits, bounded, until `settled` holds, and counts the
// queue writes. Stale records are those not in `status`; with NoStatus
// none are checked, with AnyRecord each record left is one.
constexpr int NoStatus = -1;
constexpr int AnyRecord = -2;
LargeOutcome RunLarge(
    WindowWorld &world, QAction *action, WriteCounter &writes, const std::function<bool()> &settled, int status)
{
    LargeOutcome outcome;
    world.DownloadList()->selectAll();
    QCoreApplication::processEvents();
    // Writes asked for before are done and counted out.
    Tasks::instance()->WaitForSaves();
    writes.Take();
    const double cpu = ThreadCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    action->trigger();
    QCoreApplication::processEvents();
    outcome.action.ms = timer.nsecsElapsed() / 1e6;
    outcome.action.cpuMs = (ThreadCpuSeconds() - cpu) * 1000;
    outcome.action.settled = QTest::qWaitFor(settled, 60000);
    QCoreApplication::sendPostedEvents();
    const QList<QueueFile::Record> records = SavedRecords();
    outcome.action.writes = writes.Take();
    if (status == AnyRecord)
        outcome.action.stale = records.size();
    else if (status != NoStatus)
        outcome.action.stale = int(std::count_if(records.cbegin(), records.cend(),
            [status](const QueueFile::Record &record) { return record.status != status; }));
    const double saveCpu = ThreadCpuSeconds();
    timer.restart();
    Tasks::instance()->Save(false);
    outcome.saveMs = timer.nsecsElapsed() / 1e6;
    outcome.saveCpuMs = (ThreadCpuSeconds() - saveCpu) * 1000;
    Tasks::instance()->WaitForSaves();
    writes.Take();
    return outcome;
}

bool AllIn(WindowWorld &world, Task::TaskStatus status)
{
    const QList<Task *> tasks = world.Downloads();
    return std::all_of(tasks.cbegin(), tasks.cend(), [status](const Task *task) { return task->status == status; });
}

struct LargeRun
{
    LargeOutcome pause, start, queue, remove;
};

// The four actions on `rows` downloads, one of them running.
bool RunLargeActions(WindowWorld &world, WriteCounter &writes, int rows, LargeRun *run)
{
    Zevra *window = world.window.get();
    if (!StartRunning(world, QStringLiteral("running large.bin"))) {
        std::fprintf(stderr, "the running download of the large run did not start\n");
        return false;
    }
    AddQueued(window, world, rows - 1);
    run->pause = RunLarge(
        world, window->ui.actionWstrzymaj, writes, [&world] { return AllIn(world, Task::Paused); }, Task::Paused);
    // The limit's message is the end of the start: it is closed as it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(1);
    run->start = RunLarge(
        world, window->ui.actionWznow, writes,
        [] { return Tasks::instance()->GetActiveTasks(true) >= Tasks::MaxPremiumDownloads; }, NoStatus);
    closer.stop();
    run->queue = RunLarge(
        world, window->ui.actionPrzenie_do_kolejki, writes, [&world] { return AllIn(world, Task::Queued); },
        Task::Queued);
    run->remove = RunLarge(
        world, window->ui.actionUsun, writes,
        [&world] { return world.Downloads().isEmpty() && world.DownloadList()->topLevelItemCount() == 0; }, AnyRecord);
    return run->pause.action.settled && run->start.action.settled && run->queue.action.settled
        && run->remove.action.settled;
}
// What the process holds before and after rounds of adding and deleting.
struct RoundsMemory
{
    int rounds = 0;
    bool settled = true;
    qint64 residentBefore = 0;
    qint64 residentAfter = 0;
    size_t heapBefore = 0;
    size_t heapAfter = 0;
};

// Adds `rows` queued downloads and deletes them all, `rounds` times; the
// memory is taken once what was deleted is freed.
RoundsMemory AddAndDelete(WindowWorld &world, WriteCounter &writes, int rows, int rounds)
{
    RoundsMemory memory;
    memory.rounds = rounds;
    const auto settle = [] {
        Tasks::instance()->WaitForSaves();
        QTest::qWait(200);
    };
    settle();
    memory.residentBefore = ResidentMemory();
    memory.heapBefore = mallinfo2().uordblks;
    for (int round = 0; round < rounds; ++round) {
        AddQueued(world.window.get(), world, rows);
        const LargeOutcome removed = RunLarge(
            world, world.window->ui.actionUsun, writes,
            [&world] { return world.Downloads().isEmpty() && world.DownloadList()->topLevelItemCount() == 0; },
            AnyRecord);
        memory.settled = memory.settled && removed.action.settled && removed.action.stale == 0;
    }
    settle();
    memory.residentAfter = ResidentMemory();
    memory.heapAfter = mallinfo2().uordblks;
    return memory;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const int count = CountArgument(argc, argv, 1, 2000);
    const int largeCount = CountArgument(argc, argv, 2, 20000);
    const int hugeCount = CountArgument(argc, argv, 3, 100000);

    WindowWorld world;
    if (!StartWindow(world))
        return 1;
    Zevra *window = world.window.get();
    // One download runs, slowly, so that the pause waits for a transfer.
    world.files1.writeMode = StandinFileServer::WriteMode::Paced;
    world.files1.paceBytes = 1024;
    window->AddDownloadTask(
        world.Store(QStringLiteral("running.bin"), QByteArray(4 << 20, 'r')), world.Path("Downloads"), false);
    if (!QTest::qWaitFor([&world] { return world.Downloads().first()->doneBytes > 0; }, 10000)) {
        std::fprintf(stderr, "the running download did not start\n");
        return 1;
    }
    AddQueued(window, world, count);
    WriteCounter writes(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")));
    // The deletion's question is answered Yes once and for all.
    world.data->settings()->setValue(
        QStringLiteral("Questions/%1").arg(qHash(QStringLiteral("Confirm deletion"), 0)), true);

    const Outcome pause = Run(world, window->ui.actionWstrzymaj, Task::Paused, writes);
    const Outcome queue = Run(world, window->ui.actionPrzenie_do_kolejki, Task::Queued, writes);
    const Outcome remove = Delete(world, writes);
    AddQueued(window, world, largeCount);
    const Outcome removeLarge = Delete(world, writes);

    std::printf("%-16s %8s %12s %14s %10s %12s %10s\n", "action", "rows", "window (ms)", "queue writes", "settled",
        "stale saved", "target");
    const auto row = [](const char *name, int rows, const Outcome &outcome, const char *target) {
        std::printf("%-16s %8d %12.1f %14d %10s %12d %10s\n", name, rows, outcome.ms, outcome.writes,
            outcome.settled ? "yes" : "no", outcome.stale, target);
    };
    row("pause", count + 1, pause, "<300 / 1");
    row("move to queue", count + 1, queue, "<300 / 1");
    row("delete", count + 1, remove, "<300 / 1");
    const QByteArray largeTarget = QByteArray::number(15 * remove.ms, 'f', 0) + " / 1";
    row("delete", largeCount, removeLarge, largeTarget.constData());
    std::printf("CPU of the window's thread: delete of %d rows %.1f ms, of %d rows %.1f ms\n", count + 1, remove.cpuMs,
        largeCount, removeLarge.cpuMs);
    LargeRun huge;
    const bool hugeSettled = hugeCount <= 0 || RunLargeActions(world, writes, hugeCount, &huge);
    if (hugeCount > 0) {
        std::printf("\n%-14s %7s %12s %9s %10s %10s %7s %8s %6s %7s\n", "action", "rows", "window (ms)", "CPU (ms)",
            "save (ms)", "save CPU", "writes", "settled", "stale", "target");
        const auto hugeRow = [hugeCount](const char *name, const LargeOutcome &outcome) {
            std::printf("%-14s %7d %12.1f %9.1f %10.1f %10.1f %7d %8s %6d %7s\n", name, hugeCount, outcome.action.ms,
                outcome.action.cpuMs, outcome.saveMs, outcome.saveCpuMs, outcome.action.writes,
                outcome.action.settled ? "yes" : "no", outcome.action.stale, "<=500");
        };
        hugeRow("pause", huge.pause);
        hugeRow("start", huge.start);
        hugeRow("move to queue", huge.queue);
        hugeRow("delete", huge.remove);
        std::printf("window and CPU hold the queue write of the action's end; save is one such write alone\n");
    }

    RoundsMemory memory;
    if (hugeCount > 0) {
        memory = AddAndDelete(world, writes, hugeCount, 3);
        const double MiB = 1024.0 * 1024.0;
        std::printf(
            "\nmemory after %d rounds of adding and deleting %d downloads: resident %.1f MiB (before %.1f MiB), "
            "heap in use %.1f MiB (before %.1f MiB), settled %s\n",
            memory.rounds, hugeCount, double(memory.residentAfter) / MiB, double(memory.residentBefore) / MiB,
            double(memory.heapAfter) / MiB, double(memory.heapBefore) / MiB, memory.settled ? "yes" : "no");
    }

    QJsonObject json;
    json["rows"] = count + 1;
    json["pause_2000_ms"] = pause.ms;
    json["queue_writes"] = pause.writes;
    json["pause_stale"] = pause.stale;
    json["move_to_queue_2000_ms"] = queue.ms;
    json["move_to_queue_writes"] = queue.writes;
    json["move_to_queue_stale"] = queue.stale;
    json["remove_rows"] = count + 1;
    json["remove_2000_ms"] = remove.ms;
    json["remove_2000_cpu_ms"] = remove.cpuMs;
    json["remove_writes"] = remove.writes;
    json["remove_large_rows"] = largeCount;
    json["remove_20000_ms"] = removeLarge.ms;
    json["remove_20000_cpu_ms"] = removeLarge.cpuMs;
    json["remove_large_writes"] = removeLarge.writes;
    json["remove_growth"] = remove.ms > 0 ? removeLarge.ms / remove.ms : 0;
    if (hugeCount > 0) {
        const auto hugeFigures = [&json](const char *name, const LargeOutcome &outcome) {
            const QString key = QLatin1String(name);
            json[key + QStringLiteral("_100k_ms")] = outcome.action.ms;
            json[key + QStringLiteral("_100k_cpu_ms")] = outcome.action.cpuMs;
            json[key + QStringLiteral("_100k_save_ms")] = outcome.saveMs;
            json[key + QStringLiteral("_100k_save_cpu_ms")] = outcome.saveCpuMs;
            json[key + QStringLiteral("_100k_writes")] = outcome.action.writes;
            json[key + QStringLiteral("_100k_stale")] = outcome.action.stale;
        };
        json["large_rows"] = hugeCount;
        hugeFigures("pause", huge.pause);
        hugeFigures("start", huge.start);
        hugeFigures("move_to_queue", huge.queue);
        hugeFigures("remove", huge.remove);
        json["rounds_resident_before_bytes"] = memory.residentBefore;
        json["rounds_resident_after_bytes"] = memory.residentAfter;
        json["rounds_heap_before_bytes"] = qint64(memory.heapBefore);
        json["rounds_heap_after_bytes"] = qint64(memory.heapAfter);
    }
    std::printf("BENCH bulk %s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return pause.settled && queue.settled && remove.settled && removeLarge.settled && hugeSettled && memory.settled ? 0
                                                                                                                    : 1;
}
