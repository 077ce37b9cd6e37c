// Queue-saving benchmark: the real window in a process of its own, against
// the stand-in as a process, with 100,000 downloads queued, while small
// uploads end one after another for 20 s; each end changes the queue,
// which is saved. It notes how long a zero-length timer posted every 10 ms
// waits for the window's thread (the longest wait is the window's longest
// stall), how many uploads ended, the CPU time of the window's thread and
// of the whole process, and then how long the window takes to close, which
// saves the queue a last time.
// Usage: bench_queuesave [queued tasks, default 100000] [uploads, default 3000]
//                        [seconds, default 20]
#include "AnswerProbe.h"
#include "BenchSetup.h"
#include "core/SettingKeys.h"
#include "mainwindow/Zevra.h"
#include "transfer/Tasks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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

int CountDone()
{
    int done = 0;
    for (const Task *task : qAsConst(Tasks::instance()->tasks))
        done += task->isUpload() && task->status == Task::Done;
    return done;
}

// The window process: queues every file of the folder for upload at once,
// then measures while they end, and the close.
int RunWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "queue save: the folder or the time is missing\n");
        return 1;
    }
    const QDir files(QString::fromLocal8Bit(argv[2]));
    const int seconds = QByteArray(argv[3]).toInt();
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    // The close is timed, not answered.
    SettingKeys::AskBeforeClose.setValue(false);
    QStringList paths;
    for (const QString &name : files.entryList(QDir::Files, QDir::Name))
        paths << files.filePath(name);
    QString password;
    window->UploadFiles(paths, password);
    const int queued = Tasks::instance()->tasks.size();

    AnswerProbe probe;
    const int doneBefore = CountDone();
    const double cpuBefore = ThreadCpuSeconds();
    const double processCpuBefore = ProcessCpuSeconds();
    probe.Start();
    Wait(seconds * 1000);
    const std::vector<double> delays = probe.Stop();
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const double processCpu = ProcessCpuSeconds() - processCpuBefore;
    const int ended = CountDone() - doneBefore;

    QElapsedTimer closing;
    closing.start();
    const double closeCpuBefore = ThreadCpuSeconds();
    window->close();
    const double closeMs = closing.nsecsElapsed() / 1e6;
    const double closeCpuMs = (ThreadCpuSeconds() - closeCpuBefore) * 1000;

    std::printf("figures %f %f %f %d %d %d %f %f %f %f\n", Percentile(delays, 0.5), Percentile(delays, 0.99),
        Percentile(delays, 1.0), int(delays.size()), ended, queued, cpu, processCpu, closeMs, closeCpuMs);
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], WindowProcess::WindowArgument) == 0)
        return RunWindow(argc, argv);

    QCoreApplication app(argc, argv);
    const int queued = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int uploads = argc > 2 ? QByteArray(argv[2]).toInt() : 3000;
    const int seconds = argc > 3 ? QByteArray(argv[3]).toInt() : 20;

    QTemporaryDir home;
    StandinProcess standin;
    if (!standin.Start(home.path(),
            { QStringLiteral("--account"), QStringLiteral("%1:%2:premium").arg(QLatin1String(Login), Password) }))
        return 1;
    const QString root = home.path() + QStringLiteral("/window");
    WindowProcess::PrepareFolder(root, standin, queued);
    WindowProcess::StoreAccount(root, QLatin1String(Login), QLatin1String(Password));
    const QString files = root + QStringLiteral("/files");
    QDir(root).mkpath(QStringLiteral("files"));
    for (int i = 0; i < uploads; ++i) {
        QFile file(files + QStringLiteral("/small %1.bin").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(UploadSize, char('a' + i % 26))) != UploadSize) {
            std::fprintf(stderr, "queue save: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    QProcess process;
    WindowProcess::Start(process, root, { files, QString::number(seconds) });
    QList<QByteArray> figures;
    for (QByteArray line = WindowProcess::ReadLine(process, ProcessBoundMs); !line.isEmpty() && line != "end";
         line = WindowProcess::ReadLine(process, ProcessBoundMs)) {
        if (line.startsWith("figures "))
            figures = line.mid(8).split(' ');
    }
    WindowProcess::End(process);
    if (figures.size() != 10) {
        std::fprintf(stderr, "queue save: no figures; the window logged:\n%s\n", WindowProcess::Log(root).constData());
        return 1;
    }
    const auto figure = [&figures](int i) { return figures.at(i).toDouble(); };
    std::printf("%d tasks in the queue, %d uploads queued at once, %d ended in %d s\n",
        figure(5) > 0 ? int(figure(5)) : 0, uploads, int(figure(4)), seconds);
    std::printf("%-34s %10s %10s\n", "figure", "value", "target");
    std::printf("%-34s %10.1f %10s\n", "answer p50 ms", figure(0), "");
    std::printf("%-34s %10.1f %10s\n", "answer p99 ms", figure(1), "<= 30");
    std::printf("%-34s %10.1f %10s\n", "longest stall ms", figure(2), "<= 100");
    std::printf("%-34s %10.0f %10s\n", "window thread CPU ms", figure(6) * 1000, "");
    std::printf("%-34s %10.0f %10s\n", "process CPU ms", figure(7) * 1000, "");
    std::printf("%-34s %10.1f %10s\n", "close ms", figure(8), "<= 1000");
    std::printf("%-34s %10.1f %10s\n", "close CPU ms (window thread)", figure(9), "");

    const auto rounded = [](double value) { return qRound(value * 100) / 100.0; };
    QJsonObject machine;
    machine.insert(QStringLiteral("queued"), int(figure(5)));
    machine.insert(QStringLiteral("uploads_ended"), int(figure(4)));
    machine.insert(QStringLiteral("end_100k_p50_ms"), rounded(figure(0)));
    machine.insert(QStringLiteral("end_100k_p99_ms"), rounded(figure(1)));
    machine.insert(QStringLiteral("end_100k_max_stall_ms"), rounded(figure(2)));
    machine.insert(QStringLiteral("end_100k_window_cpu_ms"), qRound(figure(6) * 1000));
    machine.insert(QStringLiteral("end_100k_process_cpu_ms"), qRound(figure(7) * 1000));
    machine.insert(QStringLiteral("close_100k_ms"), rounded(figure(8)));
    machine.insert(QStringLiteral("close_100k_cpu_ms"), rounded(figure(9)));
    std::printf("BENCH queuesave %s\n", QJsonDocument(machine).toJson(QJsonDocument::Compact).constData());
    return 0;
}
