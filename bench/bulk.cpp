// Actions on many rows in the real main window, offscreen, against the
// stand-in: 2,000 queued downloads and one running are all selected, paused
// and moved to the queue again, then deleted; 20,000 more are queued and
// deleted, to show how the deletion grows with the rows. Each action is
// timed from the click until the window is free again, and the queue file's
// writes are counted by inotify once every task has reached its new status,
// which the file must then hold; a deletion must leave neither rows nor
// records.
// Usage: bench_bulk [rows, default 2000] [rows deleted second, default 20000]
#include "BenchSetup.h"
#include "WindowBench.h"
#include "core/Tools.h"
#include "mainwindow/WindowWorld.h"
#include "mainwindow/Zevra.h"
#include "support/WriteCounter.h"
#include "transfer/QueueFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cstdio>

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

// The records of the queue file as it is now.
QList<QueueFile::Record> SavedRecords()
{
    QFile queue(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")));
    queue.open(QIODevice::ReadOnly);
    QList<QueueFile::Record> records;
    QueueFile::Read(queue.readAll(), &records);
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
    outcome.writes = writes.Take();

    QHash<QString, int> saved;
    const QList<QueueFile::Record> records = SavedRecords();
    for (const QueueFile::Record &record : records)
        saved.insert(record.hashcode, record.status);
    for (const Task *task : tasks)
        outcome.stale += saved.value(task->hashcode.text, -1) != task->status;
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
    outcome.writes = writes.Take();
    outcome.stale = SavedRecords().size();
    return outcome;
}

void AddQueued(Zevra *window, WindowWorld &world, int count)
{
    const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
    for (int i = 0; i < count; ++i)
        window->AddDownloadTask(
            WindowWorld::Code(QStringLiteral("file %1.avi").arg(i), 1000 + i), world.Path("Downloads"), true);
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const int count = CountArgument(argc, argv, 1, 2000);
    const int largeCount = CountArgument(argc, argv, 2, 20000);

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
    std::printf("BENCH bulk %s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return pause.settled && queue.settled && remove.settled && removeLarge.settled ? 0 : 1;
}
