#pragma once

#include "transfer/QueueFile.h"
#include "transfer/Task.h"

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

class MyListWidget;
class QObject;
class QSettings;
class QTemporaryDir;
class Zevra;

// What the benchmarks set up before they measure.

// Points the data folder at `home` and, unless one is chosen, the platform
// at offscreen. Call before the application object is made: a benchmark
// never reads or writes the user's own files.
void UseThrowAwayDataFolder(const QTemporaryDir &home);

// Names the program and opens its settings store with `home` as the program
// folder, so that "settings.ini" is written there. Call once the
// application object exists.
QSettings *OpenThrowAwaySettings(const QTemporaryDir &home);

// The four task lists a main window has, handed to the task collection, and
// its queue loaded as a start of the program does, unless `load` is false
// (the caller loads it then).
class BenchTaskLists
{
public:
    explicit BenchTaskLists(QObject *owner, bool load = true);
    ~BenchTaskLists();
    Q_DISABLE_COPY(BenchTaskLists)

    QList<MyListWidget *> lists;
};

// zevra-standin in a process of its own, so that what a benchmark measures
// of this process is the client's work alone. Its log goes to
// "standin.log" in `folder`.
class StandinProcess
{
public:
    StandinProcess() = default;
    ~StandinProcess();
    Q_DISABLE_COPY(StandinProcess)

    // Starts it with `arguments` and waits (30 s at most) for the ports it
    // prints; false, with the reason on stderr, when they do not come.
    bool Start(const QString &folder, const QStringList &arguments = {});
    quint16 Port(const char *name) const { return ports.value(QLatin1String(name)); }
    // Points this process's settings store at it: host server, web site
    // and file server.
    void Configure(QSettings *settings) const;
    // Waits (`timeoutMs` at most) for it to say that an upload arrived
    // whole, the one of `remoteName` when one is named; false when it does
    // not. What it said of the others is read and passed over.
    bool WaitForStored(int timeoutMs, const QString &remoteName = QString());
    // Started with --samples: the hashcode it printed for the sample file
    // `name`, read within `timeoutMs`; empty, said on stderr, without one.
    QString SampleHashcode(const QString &name, int timeoutMs);

private:
    QProcess process;
    QHash<QString, quint16> ports;
};

// `count` records of the queue file "tasks.bin": downloads of files named
// "file <i>.avi" into `folder`, taking the statuses in turn.
QList<QueueFile::Record> QueueRecords(int count, const QString &folder, const QList<Task::TaskStatus> &statuses);
// Writes the records as the queue file `path`; false, with the reason on
// stderr, when it cannot.
bool WriteQueueFile(const QString &path, const QList<QueueFile::Record> &records);

// A main window in a process of its own, as a start of the program makes
// it: the benchmark runs itself again with `WindowArgument` first, and that
// run calls RunWindowProcess. Its home, data, cache, configuration, runtime
// and temporary folders lie inside `root`, and it starts anonymously
// against the stand-in with `queued` downloads in its queue, all of
// `status`.
class WindowProcess
{
public:
    static constexpr char WindowArgument[] = "--window";

    // Writes the settings and the queue file the window will find.
    static void PrepareFolder(
        const QString &root, const StandinProcess &standin, int queued, Task::TaskStatus status = Task::Queued);
    // Stores the account the window in `root` logs in with, instead of the
    // anonymous one.
    static void StoreAccount(const QString &root, const QString &login, const QString &password);
    // Starts this program again in `root` with `arguments` after
    // WindowArgument; what it logs goes to "window.log" there.
    static void Start(QProcess &process, const QString &root, const QStringList &arguments);
    // Reads the next line the window process prints; empty when it ends or
    // prints nothing within `timeoutMs`.
    static QByteArray ReadLine(QProcess &process, int timeoutMs);
    // Ends a window process the benchmark started.
    static void End(QProcess &process);
    // What the window processes started in `root` logged.
    static QByteArray Log(const QString &root);
};

// This process's resident memory in bytes.
qint64 ResidentBytes();
// CPU seconds of this process (all its threads) and of the calling thread:
// unlike wall time, what a busy machine takes from a measurement does not
// count.
double ProcessCpuSeconds();
double ThreadCpuSeconds();

// In a window process: makes the main window as a start of the program
// does, shows it and waits (10 s at most) until it is on the screen. Null,
// with the reason on stderr, when the start fails.
std::unique_ptr<Zevra> ShowWindow();
