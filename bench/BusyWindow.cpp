#include "BusyWindow.h"

#include "AnswerProbe.h"
#include "BenchSetup.h"
#include "mainwindow/Zevra.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaEnum>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
const char Login[] = "bench";
const char Password[] = "bench-password";
// Every wait for the window process is bounded by this.
constexpr int ProcessBoundMs = 900000;
// How long the answer is sampled with nothing running, and at most while
// the transfers run.
constexpr int IdleMs = 3000;
// The busy phase ends sooner when either transfer finishes or stops being active.
constexpr int BusyMs = 20000;
// An event whose handling takes this long is listed among the slow ones.
constexpr qint64 SlowEventNs = 2000000;

// Times every event the window's thread delivers from its event loop, by
// receiver and kind, while `timing` is on.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // depth > 0 means the event is delivered from inside another event's handling, where its time
    // already counts toward the outer event; timing it again would count it twice. The result of
    // the base notify is passed back unchanged.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || depth > 0)
            return QApplication::notify(receiver, event);
        // Read first: the event may delete its receiver.
        const QMetaObject *kind = receiver->metaObject();
        const QMetaObject *ownerKind = receiver->parent() ? receiver->parent()->metaObject() : nullptr;
        const auto *notifier = qobject_cast<QSocketNotifier *>(receiver);
        const char *direction = !notifier ? "" : notifier->type() == QSocketNotifier::Read ? " (read)" : " (write)";
        const int type = event->type();
        // Raised before delivery so that nested notify calls skip timing.
        ++depth;
        QElapsedTimer clock;
        clock.start();
        // Wall time minus CPU time shows waiting rather than work: an event of 8 ms wall time and
        // 1 ms CPU time spent most of it blocked.
        const double cpu = ThreadCpuSeconds();
        const bool result = QApplication::notify(receiver, event);
        const qint64 spent = clock.nsecsElapsed();
        const qint64 cpuSpent = qint64((ThreadCpuSeconds() - cpu) * 1e9);
        --depth;
        // Only events of 2 ms or more are kept. The name joins the class, the notifier direction,
        // the parent's class after "<" and the event type, for example "QTimer <Zevra Timer".
        if (spent >= SlowEventNs) {
            // A notifier or timer says little; its owner tells whose it is.
            QString name = QLatin1String(kind->className()) + QLatin1String(direction);
            if (ownerKind)
                name += QStringLiteral(" <") + QLatin1String(ownerKind->className());
            name += QLatin1Char(' ') + QLatin1String(QMetaEnum::fromType<QEvent::Type>().valueToKey(type));
            // The first slow event of a name makes a zeroed entry.
            Slow &slow = slowest[name];
            slow.totalNs += spent;
            slow.maxNs = std::max(slow.maxNs, spent);
            slow.maxCpuNs = std::max(slow.maxCpuNs, cpuSpent);
            ++slow.count;
        }
        return result;
    }

    struct Slow
    {
        qint64 totalNs = 0;
        qint64 maxNs = 0;
        qint64 maxCpuNs = 0; // the CPU time of the longest in CPU time
        int count = 0;
    };
    bool timing = false;
    QHash<QString, Slow> slowest;

private:
    int depth = 0;
};

void Wait(int ms)
{
    // A nested event loop, so timers, sockets and window events keep being handled while this
    // waits. WaitFor checks only every 50 ms, so it can overrun its bound by up to one round. Its
    // final done() counts a condition met right at the deadline.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds or `timeoutMs` passed.
template<typename Predicate>
bool WaitFor(Predicate done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        Wait(50);
    return done();
}

// The task the queue gained last in that direction.
Task *Newest(bool upload)
{
    // Searching from the back finds the task added last; null when none matches.
    const QList<Task *> &tasks = Tasks::instance()->tasks;
    for (auto it = tasks.crbegin(); it != tasks.crend(); ++it) {
        if ((*it)->isUpload() == upload)
            return *it;
    }
    return nullptr;
}

Task *Upload(Zevra &window, const QString &path)
{
    QString password;
    window.UploadFiles({ path }, password);
    Task *task = Newest(true);
    // Null unless the newest upload carries this file's name, as when UploadFiles added nothing
    // and an older upload is the newest.
    return task && task->hashcode().fileName == QFileInfo(path).fileName() ? task : nullptr;
}

bool WriteRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A 1 MiB block, 262144 random 32-bit words, is refilled on each round. The last write is cut
    // short: 3.5 MiB takes four writes, the last of 524288 bytes. A size of 0 gives an empty file
    // and true.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            return false;
    }
    return true;
}

// The first word of each line the window process printed, and the rest.
QHash<QByteArray, QList<QByteArray>> ReadFigures(QProcess &process)
{
    // Stops at "end", or at an empty line, which means a timeout or the end of the process. "slow
    // 12.3 4 …" is stored under "slow" with the rest as its value. A line with no space becomes
    // its own key with an empty value. Repeated keys append in order.
    QHash<QByteArray, QList<QByteArray>> lines;
    for (QByteArray line = WindowProcess::ReadLine(process, ProcessBoundMs); !line.isEmpty() && line != "end";
         line = WindowProcess::ReadLine(process, ProcessBoundMs)) {
        const int space = line.indexOf(' ');
        lines[line.left(space)].append(space < 0 ? QByteArray() : line.mid(space + 1));
    }
    return lines;
}
} // namespace

int RunBusyWindow(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "busy window: the files are missing\n");
        return 1;
    }
    const QString first = QString::fromLocal8Bit(argv[3]);
    const QString second = QString::fromLocal8Bit(argv[4]);
    const QString downloads = QString::fromLocal8Bit(argv[5]);
    const std::unique_ptr<Zevra> window = ShowWindow();
    if (!window)
        return 1;
    // A transfer is done when it ended either way.
    const auto done = [](Task *task) { return task->status == Task::Done || task->status == Task::Failed; };

    // A file on the server to download: the first upload, which is not
    // measured.
    Task *stored = Upload(*window, first);
    // The stored file must be Done, not Failed: its hashcode is downloaded later.
    if (!stored || !WaitFor([&] { return done(stored); }, ProcessBoundMs) || stored->status != Task::Done) {
        std::fprintf(stderr, "busy window: the first upload did not complete\n");
        return 1;
    }

    AnswerProbe probe;
    probe.Start();
    Wait(IdleMs);
    const std::vector<double> idle = probe.Stop();

    // The upload first: the stand-in takes it in more slowly than it sends
    // a file, so it still runs when the download ends.
    Task *upload = Upload(*window, second);
    // Both transfers must have moved bytes before sampling starts, so the sample covers them
    // running together.
    if (!upload || !WaitFor([&] { return upload->doneBytes > 0; }, 60000)) {
        std::fprintf(stderr, "busy window: the second upload did not start\n");
        return 1;
    }
    window->AddDownloadTask(stored->hashcode().text, downloads, false);
    Task *download = Newest(false);
    if (!download || !WaitFor([&] { return download->doneBytes > 0; }, 60000)) {
        std::fprintf(stderr, "busy window: the download did not start\n");
        return 1;
    }
    // Timing is switched on only for the busy phase, so the slow list covers it alone.
    app.timing = true;
    probe.Start();
    QElapsedTimer busy;
    busy.start();
    WaitFor([&] { return done(download) || done(upload) || !download->isActive() || !upload->isActive(); }, BusyMs);
    const double seconds = busy.nsecsElapsed() / 1e9;
    const std::vector<double> delays = probe.Stop();
    app.timing = false;

    // "busy" carries seven fields, p50, p99, max, sample count, seconds, download bytes and upload
    // bytes, which MeasureBusyWindow checks by count.
    std::printf("idle %f\n", Percentile(idle, 0.99));
    std::printf("busy %f %f %f %d %f %lld %lld\n", Percentile(delays, 0.5), Percentile(delays, 0.99),
        Percentile(delays, 1.0), int(delays.size()), seconds, qint64(download->doneBytes), qint64(upload->doneBytes));
    for (auto it = app.slowest.cbegin(); it != app.slowest.cend(); ++it) {
        // The name goes last because it contains spaces; the four numbers before it split cleanly.
        std::printf("slow %.1f %d %.1f %.1f %s\n", it->totalNs / 1e6, it->count, it->maxNs / 1e6, it->maxCpuNs / 1e6,
            qPrintable(it.key()));
    }
    std::printf("end\n");
    // stdout is a pipe to the parent, so it is flushed before the process returns.
    std::fflush(stdout);
    return 0;
}

bool MeasureBusyWindow(int megabytes, int queued, AnswerFigures *figures)
{
    QTemporaryDir home;
    StandinProcess standin;
    if (!standin.Start(home.path(),
            { QStringLiteral("--account"), QStringLiteral("%1:%2:premium").arg(QLatin1String(Login), Password) }))
        return false;
    const QString root = home.path() + QStringLiteral("/window");
    WindowProcess::PrepareFolder(root, standin, queued);
    WindowProcess::StoreAccount(root, QLatin1String(Login), QLatin1String(Password));
    const QString files = root + QStringLiteral("/files");
    QDir(root).mkpath(QStringLiteral("files"));
    const QString first = files + QStringLiteral("/first.bin");
    const QString second = files + QStringLiteral("/second.bin");
    // 64 megabytes gives 67108864 bytes for each file.
    const qint64 size = qint64(megabytes) * 1048576;
    if (!WriteRandomFile(first, size) || !WriteRandomFile(second, size)) {
        std::fprintf(stderr, "busy window: cannot write the files to upload in %s\n", qPrintable(files));
        return false;
    }

    QProcess process;
    WindowProcess::Start(process, root, { QStringLiteral("busy"), first, second, root + QStringLiteral("/downloads") });
    const QHash<QByteArray, QList<QByteArray>> lines = ReadFigures(process);
    // Read before End kills the child, so the message tells whether it ended on its own.
    const QString ending = process.state() == QProcess::NotRunning
        ? QStringLiteral("it ended with %1")
              .arg(process.exitStatus() == QProcess::CrashExit ? QStringLiteral("a crash")
                                                               : QString::number(process.exitCode()))
        : QStringLiteral("it did not end");
    WindowProcess::End(process);
    // A missing "busy" line yields an empty value, which splits into one field; 1 is not 7, so it
    // counts as no figures.
    const QList<QByteArray> busy = lines.value("busy").value(0).split(' ');
    if (lines.value("idle").isEmpty() || busy.size() != 7) {
        std::fprintf(stderr, "busy window: no figures, %s; it logged:\n%s\n", qPrintable(ending),
            WindowProcess::Log(root).constData());
        return false;
    }
    figures->idleP99Ms = lines.value("idle").constFirst().toDouble();
    figures->busyP50Ms = busy.at(0).toDouble();
    figures->busyP99Ms = busy.at(1).toDouble();
    figures->busyMaxMs = busy.at(2).toDouble();
    figures->busySamples = busy.at(3).toInt();
    std::printf("busy window: %d queued; a download and an upload of %d MB ran %.1f s (%lld and %lld bytes done)\n",
        queued, megabytes, busy.at(4).toDouble(), busy.at(5).toLongLong(), busy.at(6).toLongLong());
    QList<QByteArray> slow = lines.value("slow");
    // Sorted by the first field, the total milliseconds, in descending order, so the costliest
    // kinds come first.
    std::sort(slow.begin(), slow.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.left(a.indexOf(' ')).toDouble() > b.left(b.indexOf(' ')).toDouble();
    });
    for (const QByteArray &line : qAsConst(slow))
        figures->slowest << QString::fromUtf8(line);
    return true;
}
