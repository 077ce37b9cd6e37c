// Uploads chosen while transfers run: the real main window, in a process of
// its own, logged in with a premium account to the stand-in service (a
// process of its own too), with 300 paused downloads in its queue. First 300
// small files are chosen for upload with nothing running; then, while a
// download and an upload run, 300 more. Each choice is timed by the
// longest stretch in which the window's event loop did not turn, from the
// choice until every receipt is written and the window has been free for a
// while; the free-space round of the servers is due at each choice, as in a
// program that has run for some minutes.
// Usage: bench_busyupload [files, default 300]
#include "BenchSetup.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "mainwindow/Zevra.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstring>
#include <functional>

#include <poll.h>
#include <unistd.h>

namespace {
const char Login[] = "bench";
const char Password[] = "bench-pass";
// The file the download fetches, uploaded first, and the one uploaded
// beside it.
const qint64 SeedBytes = Q_INT64_C(1) << 30;
const qint64 BigUploadBytes = Q_INT64_C(2) << 30;
// The speed limits of the download and the large upload, in KB/s.
// Unlimited on loopback both files pass in a few seconds; at these speeds
// both still run some 15 s after they passed RunningBytes, several times
// what the choice and the settling take, even on a busy machine.
const int DownloadLimit = 64 * 1024;
const int UploadLimit = 128 * 1024;
// Both transfers have moved this much before the choice: they run at
// their speed, and the disk has the download's data to write.
const qint64 RunningBytes = Q_INT64_C(64) << 20;
// After the last receipt the window must stay free this long: what the
// choice leaves for later passes of the event loop counts too.
const int SettleMs = 2000;
const int BoundMs = 120000;

void Wait(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// `count` small files in `folder`, named after it, each of its own content.
QStringList MakeFiles(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << folder + QStringLiteral("/%1 %2.txt").arg(QFileInfo(folder).fileName()).arg(i);
        QFile file(files.last());
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(i).repeated(2000));
    }
    return files;
}

// A file of `size` bytes that takes no room on the disk.
QString MakeLargeFile(const QString &path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(size);
    return path;
}

struct Choice
{
    double maxStallMs = 0; // the longest time the event loop did not turn
    double callMs = 0; // the upload call itself
    double callCpuMs = 0; // of the window's thread, in that call
    double receiptsMs = 0; // from the choice until the last receipt
    int receipts = 0;
};

// Chooses `files` for upload as the file chooser hands them over and
// watches the event loop until every receipt is in `receipts` and the
// window has been free for SettleMs.
Choice Choose(Zevra *window, const QStringList &files, const QString &receipts)
{
    Choice choice;
    const auto written = [&] { return QDir(receipts).entryList(QDir::Files).size(); };
    const int before = written();
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 lastLook = 0;
    qint64 lastReceipt = -1;
    QEventLoop loop;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    turns.setInterval(2);
    QObject::connect(&turns, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        choice.maxStallMs = qMax(choice.maxStallMs, (now - lastTurn) / 1e6);
        lastTurn = now;
        // The folder is read now and then: each reading is work too.
        if (lastReceipt < 0 && now - lastLook > 20000000) {
            lastLook = now;
            if (written() - before >= files.size())
                lastReceipt = now;
        }
        if ((lastReceipt >= 0 && now - lastReceipt > SettleMs * Q_INT64_C(1000000))
            || now > BoundMs * Q_INT64_C(1000000))
            loop.quit();
    });
    QTimer::singleShot(0, &loop, [&] {
        QString password;
        const double cpu = ThreadCpuSeconds();
        QElapsedTimer call;
        call.start();
        window->UploadFiles(files, password);
        choice.callMs = call.nsecsElapsed() / 1e6;
        choice.callCpuMs = (ThreadCpuSeconds() - cpu) * 1000;
    });
    // Servers answer a free-space query at most once in some minutes: this
    // choice asks them, as a program that has run a while does.
    Servers::instance()->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-3600);
    clock.start();
    turns.start();
    loop.exec();
    choice.receipts = written() - before;
    choice.receiptsMs = lastReceipt >= 0 ? lastReceipt / 1e6 : -1;
    return choice;
}

Task *NewUpload(Zevra *window, const QString &path)
{
    QString password;
    window->UploadFiles({ path }, password);
    const QList<Task *> &tasks = Tasks::instance()->tasks;
    return !tasks.isEmpty() && tasks.last()->isUpload() ? tasks.last() : nullptr;
}

// Whether the transfer stopped for good.
bool Ended(const Task *task)
{
    return task->status == Task::Done || task->status == Task::Failed;
}

// Empty while both transfers move data; else which one does not, with its
// status and what its row says of it.
QString NotRunning(const Task *download, const Task *upload)
{
    if (!upload)
        return QStringLiteral("the large upload was not added");
    for (const Task *task : { download, upload }) {
        if (task->status == Task::Transferring)
            continue;
        return QStringLiteral("the %1 does not run: %2, \"%3\", %4 of %5 bytes done")
            .arg(task->isUpload() ? QStringLiteral("upload") : QStringLiteral("download"),
                QLatin1String(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status)),
                task->activeRow ? task->activeRow->text(Task::StatusColumn) : QString())
            .arg(task->doneBytes)
            .arg(task->hashcode().fileSize);
    }
    return QString();
}

// The benchmark's answer on standard input: a line, or empty when none
// comes within `boundMs`.
QByteArray ReadAnswer(int boundMs)
{
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    char line[64] = {};
    if (poll(&input, 1, boundMs) <= 0 || !std::fgets(line, sizeof line, stdin))
        return QByteArray();
    return QByteArray(line).trimmed();
}

// The window process: prints "calm <stall> <call> <call CPU> <receipts ms>
// <receipts>", then "seed <remote name>" and waits for the benchmark to
// answer "stored" once the stand-in holds all of it, then "speeds
// <download MB/s> <upload MB/s>" and "busy ..." alike.
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = QByteArray(argv[2]).toInt();
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    const QString root = QDir::currentPath();
    const QString receipts = Tools::instance()->UploadsFolder();

    const Choice calm = Choose(window.get(), MakeFiles(root + QStringLiteral("/calm"), count), receipts);
    std::printf("calm %f %f %f %f %d\n", calm.maxStallMs, calm.callMs, calm.callCpuMs, calm.receiptsMs, calm.receipts);
    std::fflush(stdout);
    // The calm uploads end first, and the file the download fetches is
    // uploaded.
    Task *seed = NewUpload(window.get(), MakeLargeFile(root + QStringLiteral("/seed.bin"), SeedBytes));
    Wait(
        [seed] {
            for (const Task *task : Tasks::instance()->tasks) {
                if (task->isUpload() && task->status != Task::Done)
                    return false;
            }
            return seed && seed->status == Task::Done;
        },
        BoundMs);
    if (!seed || seed->status != Task::Done) {
        std::fprintf(stderr, "the uploads did not end\n");
        return 1;
    }
    // An upload is done once its last bytes are sent; the server may still
    // be taking them in, and refuses to hand out the file until it has all.
    std::printf("seed %s\n", qPrintable(seed->hashcode().remoteName));
    std::fflush(stdout);
    if (ReadAnswer(BoundMs) != "stored") {
        std::fprintf(stderr, "the stand-in does not hold the whole seed file\n");
        return 1;
    }

    // Set as the status bar's box sets them: the small uploads before ran
    // without.
    SettingKeys::DownloadSpeedLimit.setValue(DownloadLimit);
    SettingKeys::UploadSpeedLimit.setValue(UploadLimit);
    window->ApplySpeedLimits();
    window->AddDownloadTask(seed->hashcode().text, root + QStringLiteral("/downloads"), false);
    Task *download = Tasks::instance()->tasks.last();
    Task *upload = NewUpload(window.get(), MakeLargeFile(root + QStringLiteral("/big.bin"), BigUploadBytes));
    QElapsedTimer running;
    running.start();
    Wait(
        [&] {
            return !upload || Ended(download) || Ended(upload)
                || (download->doneBytes >= RunningBytes && upload->doneBytes >= RunningBytes);
        },
        BoundMs);
    const double seconds = running.nsecsElapsed() / 1e9;
    QString stopped = NotRunning(download, upload);
    if (!stopped.isEmpty()) {
        std::fprintf(stderr, "before the choice %s\n", qPrintable(stopped));
        return 1;
    }
    std::printf("speeds %f %f\n", download->doneBytes / 1048576.0 / seconds, upload->doneBytes / 1048576.0 / seconds);
    const Choice busy = Choose(window.get(), MakeFiles(root + QStringLiteral("/busy"), count), receipts);
    // A choice measured after either transfer ended was not made while
    // both ran.
    stopped = NotRunning(download, upload);
    if (!stopped.isEmpty()) {
        std::fprintf(stderr, "by the end of the choice %s\n", qPrintable(stopped));
        return 1;
    }
    std::printf("busy %f %f %f %f %d\n", busy.maxStallMs, busy.callMs, busy.callCpuMs, busy.receiptsMs, busy.receipts);
    std::printf("end\n");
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
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 300;

    StandinProcess standin;
    if (!standin.Start(
            home.path(), { QStringLiteral("--account"), QStringLiteral("%1:%2:premium").arg(Login, Password) }))
        return 1;
    const QString root = home.path() + QStringLiteral("/window");
    // Paused, the queued downloads fill the lists and never start: they
    // name files the stand-in does not have.
    WindowProcess::PrepareFolder(root, standin, count, Task::Paused);
    {
        QSettings settings(root + QStringLiteral("/data/Zevra/settings.ini"), QSettings::IniFormat);
        settings.setValue(
            QStringLiteral("Main/UserData"), UserAuth(QLatin1String(Login), QLatin1String(Password)).Encrypt());
        settings.setValue(QStringLiteral("Main/DownloadsFolder"), root + QStringLiteral("/downloads"));
        settings.setValue(QStringLiteral("Main/UploadsFolder"), root + QStringLiteral("/receipts"));
    }

    QProcess process;
    WindowProcess::Start(process, root, { QString::number(count) });
    QHash<QByteArray, QList<QByteArray>> lines;
    for (QByteArray line = WindowProcess::ReadLine(process, 4 * BoundMs); !line.isEmpty() && line != "end";
         line = WindowProcess::ReadLine(process, 4 * BoundMs)) {
        const QList<QByteArray> words = line.split(' ');
        if (words.first() == "seed") {
            const bool held = standin.WaitForStored(BoundMs, QString::fromUtf8(line.mid(words.first().size() + 1)));
            process.write(held ? "stored\n" : "missing\n");
            process.waitForBytesWritten(BoundMs);
            continue;
        }
        lines.insert(words.first(), words.mid(1));
    }
    WindowProcess::End(process);
    const QList<QByteArray> calm = lines.value("calm");
    const QList<QByteArray> busy = lines.value("busy");
    const QList<QByteArray> speeds = lines.value("speeds");
    if (calm.size() != 5 || busy.size() != 5 || speeds.size() != 2) {
        std::fprintf(stderr, "the window gave no figures; it logged:\n%s\n", WindowProcess::Log(root).constData());
        return 1;
    }

    std::printf("%-34s %14s %10s %14s %14s %10s\n", "choice", "longest (ms)", "call (ms)", "call CPU (ms)",
        "receipts (ms)", "receipts");
    const auto row = [count](const char *name, const QList<QByteArray> &figures) {
        std::printf("%-34s %14.1f %10.1f %14.1f %14.1f %6d/%d\n", name, figures.at(0).toDouble(),
            figures.at(1).toDouble(), figures.at(2).toDouble(), figures.at(3).toDouble(), figures.at(4).toInt(), count);
    };
    row("nothing running", calm);
    row("a download and an upload running", busy);
    std::printf("the download ran at %.0f MB/s and the upload at %.0f MB/s (limits %d and %d KB/s) before the "
                "choice; target: longest <= 500 ms\n",
        speeds.at(0).toDouble(), speeds.at(1).toDouble(), DownloadLimit, UploadLimit);

    QJsonObject json;
    json["files"] = count;
    json["upload_300_calm_max_stall_ms"] = calm.at(0).toDouble();
    json["upload_300_busy_max_stall_ms"] = busy.at(0).toDouble();
    json["upload_300_busy_call_ms"] = busy.at(1).toDouble();
    json["upload_300_busy_call_cpu_ms"] = busy.at(2).toDouble();
    json["upload_300_busy_receipts_ms"] = busy.at(3).toDouble();
    json["download_mb_s"] = speeds.at(0).toDouble();
    json["upload_mb_s"] = speeds.at(1).toDouble();
    std::printf("BENCH busyupload %s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    return busy.at(4).toInt() == count && calm.at(4).toInt() == count ? 0 : 1;
}
