// Actions on many rows in the real main window, offscreen, against the
// stand-in: 2,000 queued downloads and one running are all selected, paused
// and moved to the queue again. Each action is timed from the click until
// the window is free again, and the queue file's writes are counted by
// inotify once every task has reached its new status, which the file must
// then hold.
// Usage: bench_bulk [rows, default 2000]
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
    int writes = 0;
    bool settled = false; // every task reached the status within the bound
    int stale = 0; // records of the queue file whose status is not the task's
};

// Triggers `action` with every row selected and waits, bounded, until each
// task is in `status`.
Outcome Run(WindowWorld &world, QAction *action, Task::TaskStatus status, WriteCounter &writes)
{
    const QString file = Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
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

    QFile queue(file);
    queue.open(QIODevice::ReadOnly);
    QList<QueueFile::Record> records;
    QueueFile::Read(queue.readAll(), &records);
    QHash<QString, int> saved;
    for (const QueueFile::Record &record : qAsConst(records))
        saved.insert(record.hashcode, record.status);
    for (const Task *task : tasks)
        outcome.stale += saved.value(task->hashcode.text, -1) != task->status;
    return outcome;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zevra"));
    const int count = CountArgument(argc, argv, 1, 2000);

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
    Tasks::InBatch([&] {
        for (int i = 0; i < count; ++i)
            window->AddDownloadTask(
                WindowWorld::Code(QStringLiteral("file %1.avi").arg(i), 1000 + i), world.Path("Downloads"), true);
    });
    WriteCounter writes(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")));

    const Outcome pause = Run(world, window->ui.actionWstrzymaj, Task::Paused, writes);
    const Outcome queue = Run(world, window->ui.actionPrzenie_do_kolejki, Task::Queued, writes);

    std::printf("%-16s %8s %12s %14s %10s %12s %10s\n", "action", "rows", "window (ms)", "queue writes", "settled",
        "stale saved", "target");
    const auto row = [count](const char *name, const Outcome &outcome) {
        std::printf("%-16s %8d %12.1f %14d %10s %12d %10s\n", name, count + 1, outcome.ms, outcome.writes,
            outcome.settled ? "yes" : "no", outcome.stale, "<300 / 1");
    };
    row("pause", pause);
    row("move to queue", queue);

    QJsonObject json;
    json["rows"] = count + 1;
    json["pause_2000_ms"] = pause.ms;
    json["queue_writes"] = pause.writes;
    json["pause_stale"] = pause.stale;
    json["move_to_queue_2000_ms"] = queue.ms;
    json["move_to_queue_writes"] = queue.writes;
    json["move_to_queue_stale"] = queue.stale;
    std::printf("BENCH bulk %s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return pause.settled && queue.settled ? 0 : 1;
}
