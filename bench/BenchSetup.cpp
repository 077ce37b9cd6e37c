#include "BenchSetup.h"

#include "core/Allocator.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "mainwindow/Zevra.h"
#include "standin/HashcodeMaker.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

void UseThrowAwayDataFolder(const QTemporaryDir &home)
{
    // XDG_DATA_HOME moves Qt's writable data locations into `home`. The offscreen platform is set
    // only when the caller chose none, so a run started with QT_QPA_PLATFORM set keeps that
    // choice.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QSettings *OpenThrowAwaySettings(const QTemporaryDir &home)
{
    // The application name is set before Settings(true) opens the store, as the program's start
    // does.
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    Tools::instance()->SetApplicationDir(home.path());
    return Tools::instance()->Settings(true);
}

namespace {
// What the program's start registers for the task slots invoked by name.
void RegisterStartTypes()
{
    qRegisterMetaType<MyListWidgetItem *>("MyListWidgetItem *");
    qRegisterMetaType<Task::RowType>("Task::RowType");
    qRegisterMetaType<Task::TaskStatus>("Task::TaskStatus");
    qRegisterMetaType<MyListWidget *>("MyListWidget *");
}
} // namespace

BenchTaskLists::BenchTaskLists(QObject *owner, bool load)
{
    RegisterStartTypes();
    // Tasks keeps these pointers as its tables, and they are deleted in the destructor, so this
    // object must outlive every use of the task collection's tables. The lists exist before Load
    // runs because Load is given them through `tables`.
    for (int i = 0; i < 4; ++i)
        lists << new MyListWidget;
    Tasks::instance()->tables = lists;
    if (load)
        Tasks::instance()->Load(owner);
}

BenchTaskLists::~BenchTaskLists()
{
    qDeleteAll(lists);
}

StandinProcess::~StandinProcess()
{
    // Terminate first, then wait 5 s; only a process still running after that is killed, with a
    // second 5 s wait.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool StandinProcess::Start(const QString &folder, const QStringList &arguments)
{
    process.setStandardErrorFile(folder + QStringLiteral("/standin.log"));
    process.setWorkingDirectory(folder);
    process.start(QString::fromLocal8Bit(ZEVRA_STANDIN), arguments);
    QElapsedTimer waited;
    waited.start();
    // The remaining time is worked out again on each round, so the whole wait stays under 30 s:
    // after 12000 ms, the next wait is at most 18000 ms. The loop also ends when waitForReadyRead
    // fails, for example when the process exits. Only ports printed before file-port are
    // collected.
    while (!ports.contains(QStringLiteral("file-port")) && waited.elapsed() < 30000
        && process.waitForReadyRead(int(30000 - waited.elapsed()))) {
        // The lines after the ports (a sample's hashcode) are left to read.
        while (!ports.contains(QStringLiteral("file-port")) && process.canReadLine()) {
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            // Only two-word lines whose first word ends in "-port" count: "host-port 4242" gives
            // ports["host-port"] = 4242. Other lines are dropped. Text that does not parse becomes
            // 0.
            if (words.size() == 2 && words.at(0).endsWith("-port"))
                ports.insert(QString::fromLatin1(words.at(0)), quint16(words.at(1).toUInt()));
        }
    }
    // Success needs file-port alone; a port that never came reads as 0 through Port.
    if (!ports.contains(QStringLiteral("file-port"))) {
        std::fprintf(stderr, "%s printed no ports (%s); see %s/standin.log\n", ZEVRA_STANDIN,
            qPrintable(process.errorString()), qPrintable(folder));
        return false;
    }
    return true;
}

bool StandinProcess::WaitForStored(int timeoutMs, const QString &remoteName)
{
    const QByteArray stored = "stored ";
    QElapsedTimer waited;
    waited.start();
    // do-while, so lines already buffered are checked before any wait. Lines that do not match are
    // consumed and lost, hashcode lines included. An empty `remoteName` accepts any "stored "
    // line; otherwise the rest of the line must equal the name exactly.
    do {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(stored) && (remoteName.isEmpty() || line.mid(stored.size()) == remoteName.toUtf8()))
                return true;
        }
    } while (waited.elapsed() < timeoutMs && process.waitForReadyRead(int(timeoutMs - waited.elapsed())));
    std::fprintf(
        stderr, "%s did not store the upload %s within %d ms\n", ZEVRA_STANDIN, qPrintable(remoteName), timeoutMs);
    return false;
}

QString StandinProcess::SampleHashcode(const QString &name, int timeoutMs)
{
    // The name must be followed by a space, so the line of a longer name that starts with `name`
    // does not match. Everything after that space is returned. Lines passed over are consumed,
    // "stored" lines included.
    const QByteArray said = "hashcode " + name.toUtf8() + ' ';
    QElapsedTimer waited;
    waited.start();
    do {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(said))
                return QString::fromUtf8(line.mid(said.size()));
        }
    } while (waited.elapsed() < timeoutMs && process.waitForReadyRead(int(timeoutMs - waited.elapsed())));
    std::fprintf(stderr, "%s printed no hashcode of %s within %d ms\n", ZEVRA_STANDIN, qPrintable(name), timeoutMs);
    return QString();
}

void StandinProcess::Configure(QSettings *settings) const
{
    // The host-port serves both as LSPort and as the only fallback port. The tunnel port is 0, the
    // web site is plain http on web-port, and the file server is on file-port.
    const quint16 host = Port("host-port");
    settings->setValue(QStringLiteral("Connection/HostName"), QStringLiteral("127.0.0.1"));
    settings->setValue(QStringLiteral("Connection/LSPort"), host);
    settings->setValue(QStringLiteral("Connection/HostFallbackPorts"), QString::number(host));
    settings->setValue(QStringLiteral("Connection/TunnelPort"), 0);
    settings->setValue(
        QStringLiteral("Connection/WebSite"), QStringLiteral("http://127.0.0.1:%1").arg(Port("web-port")));
    settings->setValue(QStringLiteral("Connection/FSPort"), Port("file-port"));
}

QList<QueueFile::Record> QueueRecords(int count, const QString &folder, const QList<Task::TaskStatus> &statuses)
{
    QList<QueueFile::Record> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        QueueFile::Record record;
        // The name and size both change with i: record 3 is "file 3.avi" of 1048579 bytes.
        // Statuses are taken in turn: with {Queued, Done} and count 5, the records get Q, D, Q, D,
        // Q. `statuses` must not be empty, since it is the divisor.
        record.hashcode = HashcodeMaker::ForFile(QStringLiteral("file %1.avi").arg(i), 1048576 + i, 1).Text();
        record.folder = folder;
        record.status = statuses.at(i % statuses.size());
        record.elapsedMs = i;
        record.date = QDateTime::currentDateTime();
        records.append(record);
    }
    return records;
}

bool WriteQueueFile(const QString &path, const QList<QueueFile::Record> &records)
{
    QFile queue(path);
    // Both a failed open and a failed write, which returns -1, are reported through errorString.
    if (queue.open(QIODevice::WriteOnly) && queue.write(QueueFile::Write(records)) >= 0)
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(queue.errorString()));
    return false;
}

// Out-of-class definition of the static constexpr array. Before C++17 it is needed once the array
// is odr-used, as it is when QLatin1String takes its address in Start.
constexpr char WindowProcess::WindowArgument[];

void WindowProcess::PrepareFolder(
    const QString &root, const StandinProcess &standin, int queued, Task::TaskStatus status)
{
    // mkpath also creates `root` itself. runtime is then narrowed to owner-only access, as
    // XDG_RUNTIME_DIR requires.
    for (const char *folder : { "home", "data/Zevra", "cache", "config", "runtime", "tmp", "downloads" })
        QDir(root).mkpath(QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // Scoped so that QSettings writes the file when it is destroyed, before the queue file is
        // written and before any child starts.
        QSettings settings(root + QStringLiteral("/data/Zevra/settings.ini"), QSettings::IniFormat);
        standin.Configure(&settings);
        settings.setValue(QStringLiteral("Main/ShowSplashScreen"), false);
        settings.setValue(QStringLiteral("Main/BrowserIntegration"), false);
        settings.setValue(QStringLiteral("Feed/CheckWithProgramStart"), false);
    }

    // The queue file goes into the same data/Zevra folder as settings.ini, where the child looks
    // for both.
    WriteQueueFile(root + QStringLiteral("/data/Zevra/tasks.bin"),
        QueueRecords(queued, root + QStringLiteral("/downloads"), { status }));
}

void WindowProcess::StoreAccount(const QString &root, const QString &login, const QString &password)
{
    QSettings settings(root + QStringLiteral("/data/Zevra/settings.ini"), QSettings::IniFormat);
    // Only Main/UserData is set; the keys PrepareFolder wrote stay in the file.
    settings.setValue(QStringLiteral("Main/UserData"), UserAuth(login, password).Encrypt());
}

void WindowProcess::Start(QProcess &process, const QString &root, const QStringList &arguments)
{
    // Starting from the system environment keeps PATH and the rest. HOME, the XDG folders and
    // TMPDIR are pointed into `root`, so the child writes its files there. The platform is forced
    // to offscreen. stderr is appended, so several starts in one root share window.log, and Log
    // returns all of it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root);
    process.setStandardErrorFile(root + QStringLiteral("/window.log"), QIODevice::Append);
    // The child is this benchmark binary itself; WindowArgument as the first argument selects the
    // window run.
    process.start(QCoreApplication::applicationFilePath(), QStringList { QLatin1String(WindowArgument) } + arguments);
}

QByteArray WindowProcess::ReadLine(QProcess &process, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // The loop body is empty. It waits until a whole line is buffered, the time runs out, or no
    // more data comes. A last line without a newline yields empty.
    while (!process.canReadLine() && waited.elapsed() < timeoutMs
        && process.waitForReadyRead(int(timeoutMs - waited.elapsed()))) { }
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

void WindowProcess::End(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Killed outright, without a terminate step, then reaped for up to 10 s.
    process.kill();
    process.waitForFinished(10000);
}

QByteArray WindowProcess::Log(const QString &root)
{
    QFile log(root + QStringLiteral("/window.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

qint64 ResidentBytes()
{
    // The second field of statm is resident pages; for example, 25000 pages × 4096 gives 102400000
    // bytes. An unreadable file gives 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

std::unique_ptr<Zevra> ShowWindow()
{
    // As the program's start does.
    TuneAllocator();
    QCoreApplication::setApplicationName(QStringLiteral("Zevra"));
    RegisterStartTypes();
    auto window = std::make_unique<Zevra>();
    if (!window->isEnabled()) {
        std::fprintf(stderr, "the window's start failed\n");
        return nullptr;
    }
    window->show();
    QElapsedTimer waited;
    waited.start();
    // windowHandle is null until show creates the platform window. Each round waits up to 50 ms
    // for events, and the window is returned even if 10 s pass without it being exposed. The final
    // processEvents handles what exposure posted.
    while (!(window->windowHandle() && window->windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    return window;
}

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are added, with the microseconds summed before they are divided: 1 s
    // 600000 µs plus 0 s 700000 µs gives 2.3 s.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}
