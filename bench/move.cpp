// Moving a download's file to another file system: the real main window, in
// a process of its own against the stand-in (a process of its own too),
// holds a paused download whose own file of 1 GiB lies on the disk, and its
// folder is changed to one in a memory file system (/dev/shm). The move is
// timed from the change until the download has its file in the new folder,
// with the longest stretch in which the window's event loop did not turn;
// then the moved file is compared byte by byte with what was written. The
// queue holds many other downloads, paused, after it: each step of the move
// that the queue must name first saves the queue.
// Usage: bench_move [megabytes, default 1024] [disk folder, default /var/tmp]
//                   [other queued downloads, default 100000]
#include "BenchSetup.h"
#include "mainwindow/Zevra.h"
#include "standin/HashcodeMaker.h"
#include "transfer/OwnFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {
const char FileName[] = "move.bin";
const qint64 Block = 1 << 20;
// After the move the window must stay free this long: what it leaves for
// later passes of the event loop counts too.
const int SettleMs = 500;
// How long the start is given to settle before the move.
const int StartSettleMs = 3000;
const int BoundMs = 300000;

// The bytes of block `index` of the file: each block its own, so that a
// block copied to the wrong place shows.
QByteArray Content(qint64 index)
{
    QByteArray block(Block, Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ULL * quint64(index + 1);
    for (qint64 at = 0; at < Block; at += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(block.data() + at, &state, 8);
    }
    return block;
}

bool WriteContent(const QString &path, qint64 blocks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (qint64 i = 0; i < blocks; ++i) {
        if (file.write(Content(i)) != Block)
            return false;
    }
    // On the disk, as a download's file that has been there a while.
    return file.flush() && ::fsync(file.handle()) == 0;
}

bool SameContent(const QString &path, qint64 blocks)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != blocks * Block)
        return false;
    for (qint64 i = 0; i < blocks; ++i) {
        if (file.read(Block) != Content(i))
            return false;
    }
    return true;
}

// The window process: changes the folder of its first download to the
// folder given and prints "moved <longest stall ms> <move ms> <ended in it:
// 0|1>".
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString target = QString::fromLocal8Bit(argv[2]);
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window || Tasks::instance()->tasks.isEmpty()) {
        std::fprintf(stderr, "the window has not its download\n");
        return 1;
    }
    Task *task = Tasks::instance()->tasks.constFirst();
    {
        // What the start left to the event loop (the loaded rows' icons and
        // sort) is over before the move is timed.
        QEventLoop settle;
        QTimer::singleShot(StartSettleMs, &settle, &QEventLoop::quit);
        settle.exec();
    }

    double maxStallMs = 0;
    qint64 movedAt = -1;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    QEventLoop loop;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(2);
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxStallMs = qMax(maxStallMs, (now - lastTurn) / 1e6);
        lastTurn = now;
        if (movedAt < 0 && task->folder() == target && !task->MovingFile())
            movedAt = now;
        if ((movedAt >= 0 && now - movedAt > SettleMs * Q_INT64_C(1000000)) || now > BoundMs * Q_INT64_C(1000000))
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] { task->ChangeDownloadFolder(target); });
    clock.start();
    turns.start();
    loop.exec();
    std::printf("moved %f %f %d\n", maxStallMs, movedAt / 1e6, movedAt >= 0);
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunWindow(argc, argv);

    QTemporaryDir home;
    UseThrowAwayDataFolder(home);
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const QString disk = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/var/tmp");
    const int queued = argc > 3 ? QByteArray(argv[3]).toInt() : 100000;
    QTemporaryDir source(disk + QStringLiteral("/zevra-bench-move-XXXXXX"));
    QTemporaryDir target(QStringLiteral("/dev/shm/zevra-bench-move-XXXXXX"));
    if (!source.isValid() || !target.isValid()
        || OwnFile::FolderAt(source.path()).device == OwnFile::FolderAt(target.path()).device) {
        std::fprintf(
            stderr, "needs a folder on the disk in %s and another file system at /dev/shm\n", qPrintable(disk));
        return 1;
    }
    const QString path = source.filePath(QLatin1String(FileName));
    if (!WriteContent(path, megabytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    StandinProcess standin;
    if (!standin.Start(home.path()))
        return 1;
    const QString root = home.path() + QStringLiteral("/window");
    WindowProcess::PrepareFolder(root, standin, 0);
    QueueFile::Record record;
    record.hashcode = HashcodeMaker::ForFile(QLatin1String(FileName), megabytes * Block, 1).Text();
    record.folder = source.path();
    record.status = Task::Paused;
    record.ownFile = OwnFile::IdentityAt(path);
    record.chosenFolder = OwnFile::FolderAt(source.path());
    if (!WriteQueueFile(root + QStringLiteral("/data/Zevra/tasks.bin"),
            QList<QueueFile::Record> { record }
                + QueueRecords(queued, root + QStringLiteral("/downloads"), { Task::Paused })))
        return 1;

    QProcess process;
    WindowProcess::Start(process, root, { target.path() });
    const QList<QByteArray> words = WindowProcess::ReadLine(process, 2 * BoundMs).split(' ');
    WindowProcess::End(process);
    if (words.size() != 4 || words.first() != "moved") {
        std::fprintf(stderr, "the window gave no figures; it logged:\n%s\n", WindowProcess::Log(root).constData());
        return 1;
    }
    const double maxStallMs = words.at(1).toDouble();
    const double moveMs = words.at(2).toDouble();
    const bool ended = words.at(3) == "1";
    const bool identical
        = ended && !QFile::exists(path) && SameContent(target.filePath(QLatin1String(FileName)), megabytes);

    std::printf("%-52s %14s %12s %10s\n", "move", "longest (ms)", "move (ms)", "identical");
    std::printf("%-52s %14.1f %12.1f %10s\n",
        qPrintable(QStringLiteral("%1 MiB, %2 to /dev/shm, %3 queued").arg(megabytes).arg(disk).arg(queued)),
        maxStallMs, moveMs, identical ? "yes" : "no");
    std::printf("target: longest <= 100 ms, identical\n");

    QJsonObject json;
    json["move_1gib_100k_max_stall_ms"] = maxStallMs;
    json["move_1gib_100k_ms"] = moveMs;
    json["identical"] = identical;
    if (megabytes != 1024)
        json["megabytes"] = megabytes;
    if (queued != 100000)
        json["queued"] = queued;
    std::printf("BENCH move %s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return identical ? 0 : 1;
}
