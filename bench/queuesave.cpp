// Queue-saving benchmark: the real window in a process of its own, against
// the stand-in as a process, with many downloads held paused in the queue,
// while small uploads and small downloads end one after another for 20 s;
// each end changes the queue, which is saved, and each download names the
// file it makes in the queue before it makes it. It notes how long a
// zero-length timer posted every 10 ms waits for the window's thread (the
// longest wait is the window's longest stall), how many uploads and
// downloads ended, the CPU time of the window's thread and of the whole
// process, the bytes the process wrote to the disk (/proc/self/io) per
// ended transfer, and then, with every transfer stopped and saved, how long
// the window takes to close. The queue and the uploaded files lie on the
// disk of the temporary folder; the downloads go to /dev/shm, so that what
// the disk takes is the queue's writes. It runs with the small queue first,
// then with the large one.
// Usage: bench_queuesave [queued tasks, default 100000] [uploads and
//                        downloads, default 3000 each] [seconds, default 20]
//                        [small queue, default 2000]
#include "AnswerProbe.h"
#include "BenchSetup.h"
#include "core/SettingKeys.h"
#include "mainwindow/Zevra.h"
#include "transfer/Tasks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {
const char Login[] = "bench";
const char Password[] = "bench-password";
// Every wait for the window process is bounded by this.
constexpr int ProcessBoundMs = 900000;
constexpr qint64 UploadSize = 16 * 1024;

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int CountDone(bool upload)
{
    int done = 0;
    for (const Task *task : qAsConst(Tasks::instance()->tasks))
        done += task->isUpload() == upload && task->status == Task::Done;
    return done;
}

// The bytes this process has had written to the storage so far.
qint64 WrittenBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes: "))
            return line.mid(13).toLongLong();
    }
    return 0;
}

// Stops every transfer and waits until the queue is saved so: the close
// that follows has nothing left to change.
void StopAll()
{
    for (Task *task : qAsConst(Tasks::instance()->tasks)) {
        if (task->status == Task::Transferring || task->status == Task::Starting || task->status == Task::Awaiting
            || task->status == Task::Queued || task->status == Task::Reconnecting)
            task->Pause(Task::PauseImmediate);
    }
    Wait(2000);
    Tasks::instance()->Save(false);
    Tasks::instance()->WaitForSaves();
    Wait(1000);
}

// The window process: queues every file of the folder for upload at once,
// then measures while they end, and the close.
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 7) {
        std::fprintf(stderr, "queue save: the folders, the time or the downloads are missing\n");
        return 1;
    }
    const QDir files(QString::fromLocal8Bit(argv[2]));
    const int seconds = QByteArray(argv[3]).toInt();
    const QString downloadFolder = QString::fromLocal8Bit(argv[4]);
    const QString download = QString::fromLocal8Bit(argv[5]);
    const int downloads = QByteArray(argv[6]).toInt();
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    // The close is timed, not answered.
    SettingKeys::AskBeforeClose.setValue(false);
    // What the start left to the event loop (the loaded rows' icons and
    // sort) is over before anything is timed.
    Wait(3000);
    QStringList paths;
    for (const QString &name : files.entryList(QDir::Files, QDir::Name))
        paths << files.filePath(name);
    const int queued = Tasks::instance()->tasks.size();
    QString password;
    window->UploadFiles(paths, password);
    {
        // The same small file, each download under a name of its own.
        const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
        for (int i = 0; i < downloads; ++i)
            window->AddDownloadTask(download, downloadFolder, false);
    }

    AnswerProbe probe;
    const int uploadsBefore = CountDone(true);
    const int downloadsBefore = CountDone(false);
    const double cpuBefore = ThreadCpuSeconds();
    const double processCpuBefore = ProcessCpuSeconds();
    const qint64 writtenBefore = WrittenBytes();
    probe.Start();
    Wait(seconds * 1000);
    const std::vector<double> delays = probe.Stop();
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const double processCpu = ProcessCpuSeconds() - processCpuBefore;
    const qint64 written = WrittenBytes() - writtenBefore;
    const int uploadsEnded = CountDone(true) - uploadsBefore;
    const int downloadsEnded = CountDone(false) - downloadsBefore;

    StopAll();
    QElapsedTimer closing;
    closing.start();
    const double closeCpuBefore = ThreadCpuSeconds();
    window->close();
    const double closeMs = closing.nsecsElapsed() / 1e6;
    const double closeCpuMs = (ThreadCpuSeconds() - closeCpuBefore) * 1000;

    std::printf("figures %f %f %f %d %d %d %f %f %f %f %d %lld\n", Percentile(delays, 0.5), Percentile(delays, 0.99),
        Percentile(delays, 1.0), int(delays.size()), uploadsEnded, queued, cpu, processCpu, closeMs, closeCpuMs,
        downloadsEnded, written);
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}

// The figures of one window process, in the order it prints them: the
// answer's p50, p99 and longest wait, the answers, the uploads ended, the
// tasks queued, the window thread's and the process's CPU seconds, the
// close and its CPU time, the downloads ended and the bytes written.
using Figures = QList<double>;

// Runs the window with `queued` paused downloads in its queue; empty
// figures, said on stderr, when it gives none.
Figures RunQueue(int queued, int transfers, int seconds)
{
    QTemporaryDir home;
    QTemporaryDir downloads(QStringLiteral("/dev/shm/zevra-bench-queuesave-XXXXXX"));
    StandinProcess standin;
    if (!downloads.isValid()
        || !standin.Start(home.path(),
            { QStringLiteral("--samples"), QStringLiteral("--account"),
                QStringLiteral("%1:%2:premium").arg(QLatin1String(Login), Password) }))
        return {};
    const QString download = standin.SampleHashcode(QStringLiteral("sample-notes.txt"), 30000);
    if (download.isEmpty())
        return {};
    const QString root = home.path() + QStringLiteral("/window");
    // Held paused: only the small downloads added below start.
    WindowProcess::PrepareFolder(root, standin, queued, Task::Paused);
    WindowProcess::StoreAccount(root, QLatin1String(Login), QLatin1String(Password));
    const QString files = root + QStringLiteral("/files");
    QDir(root).mkpath(QStringLiteral("files"));
    for (int i = 0; i < transfers; ++i) {
        QFile file(files + QStringLiteral("/small %1.bin").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(UploadSize, char('a' + i % 26))) != UploadSize) {
            std::fprintf(stderr, "queue save: cannot write %s\n", qPrintable(file.fileName()));
            return {};
        }
    }

    QProcess process;
    WindowProcess::Start(
        process, root, { files, QString::number(seconds), downloads.path(), download, QString::number(transfers) });
    QList<QByteArray> words;
    for (QByteArray line = WindowProcess::ReadLine(process, ProcessBoundMs); !line.isEmpty() && line != "end";
         line = WindowProcess::ReadLine(process, ProcessBoundMs)) {
        if (line.startsWith("figures "))
            words = line.mid(8).split(' ');
    }
    WindowProcess::End(process);
    if (words.size() != 12) {
        std::fprintf(stderr, "queue save: no figures; the window logged:\n%s\n", WindowProcess::Log(root).constData());
        return {};
    }
    Figures figures;
    for (const QByteArray &word : qAsConst(words))
        figures << word.toDouble();
    return figures;
}

void PrintFigures(const Figures &figure, int seconds)
{
    const int ended = int(figure.at(4) + figure.at(10));
    std::printf("%d tasks in the queue: %d uploads and %d downloads ended in %d s\n", int(figure.at(5)),
        int(figure.at(4)), int(figure.at(10)), seconds);
    std::printf("%-34s %10s %10s\n", "figure", "value", "target");
    std::printf("%-34s %10.1f %10s\n", "answer p50 ms", figure.at(0), "");
    std::printf("%-34s %10.1f %10s\n", "answer p99 ms", figure.at(1), "<= 30");
    std::printf("%-34s %10.1f %10s\n", "longest stall ms", figure.at(2), "<= 100");
    std::printf("%-34s %10.0f %10s\n", "window thread CPU ms", figure.at(6) * 1000, "");
    std::printf("%-34s %10.0f %10s\n", "process CPU ms", figure.at(7) * 1000, "");
    std::printf(
        "%-34s %10.0f %10s\n", "bytes written per ended transfer", ended > 0 ? figure.at(11) / ended : 0, "<= 65536");
    std::printf("%-34s %10.1f %10s\n", "close ms (nothing changed)", figure.at(8), "<= 1000");
    std::printf("%-34s %10.1f %10s\n", "close CPU ms (window thread)", figure.at(9), "");
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunWindow(argc, argv);

    QCoreApplication app(argc, argv);
    const int queued = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int transfers = argc > 2 ? QByteArray(argv[2]).toInt() : 3000;
    const int seconds = argc > 3 ? QByteArray(argv[3]).toInt() : 20;
    const int smallQueued = argc > 4 ? QByteArray(argv[4]).toInt() : 2000;

    const Figures small = RunQueue(smallQueued, transfers, seconds);
    if (small.isEmpty())
        return 1;
    PrintFigures(small, seconds);
    const Figures large = RunQueue(queued, transfers, seconds);
    if (large.isEmpty())
        return 1;
    PrintFigures(large, seconds);

    const auto rounded = [](double value) { return qRound(value * 100) / 100.0; };
    const auto perEnd = [](const Figures &figure) {
        const double ended = figure.at(4) + figure.at(10);
        return ended > 0 ? qRound64(figure.at(11) / ended) : 0;
    };
    QJsonObject machine;
    machine.insert(QStringLiteral("queued"), int(large.at(5)));
    machine.insert(QStringLiteral("uploads_ended"), int(large.at(4)));
    machine.insert(QStringLiteral("downloads_ended_100k"), int(large.at(10)));
    machine.insert(QStringLiteral("downloads_ended_2k"), int(small.at(10)));
    machine.insert(QStringLiteral("end_100k_p50_ms"), rounded(large.at(0)));
    machine.insert(QStringLiteral("end_100k_p99_ms"), rounded(large.at(1)));
    machine.insert(QStringLiteral("end_100k_max_stall_ms"), rounded(large.at(2)));
    machine.insert(QStringLiteral("end_2k_p99_ms"), rounded(small.at(1)));
    machine.insert(QStringLiteral("end_2k_max_stall_ms"), rounded(small.at(2)));
    machine.insert(QStringLiteral("end_100k_window_cpu_ms"), qRound(large.at(6) * 1000));
    machine.insert(QStringLiteral("end_100k_process_cpu_ms"), qRound(large.at(7) * 1000));
    machine.insert(QStringLiteral("write_bytes_per_end_2k"), perEnd(small));
    machine.insert(QStringLiteral("write_bytes_per_end_100k"), perEnd(large));
    machine.insert(QStringLiteral("close_100k_ms"), rounded(large.at(8)));
    machine.insert(QStringLiteral("close_100k_cpu_ms"), rounded(large.at(9)));
    std::printf("BENCH queuesave %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
