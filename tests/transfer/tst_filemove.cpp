// A download's file moved to another file system: stopped at each of its
// steps as a killed or closed program would stop it, and what a restart
// finds; the window's thread free while it copies; what is asked of the
// task meanwhile; the original, the disk's flushes and the copy's mode.
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/FileMove.h"
#include "transfer/OwnFile.h"
#include "transfer/QueueFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FileMove::Step)

namespace {
const int Wait = 60000;
// Bigger than a step of the copy: it is seen part copied.
const qint64 Held = 3 * 1024 * 1024 + 5;

template<typename Predicate>
bool WaitUntil(Predicate done, int timeout = Wait)
{
    return QTest::qWaitFor(done, timeout);
}

QStringList Entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// What a move went through, in order: its steps and the flushes it asked.
struct Trace
{
    QMutex mutex;
    QStringList events;

    void Add(const QString &event)
    {
        QMutexLocker locker(&mutex);
        events << event;
    }
    QStringList Events()
    {
        QMutexLocker locker(&mutex);
        return events;
    }
};

QString StepName(FileMove::Step step)
{
    switch (step) {
    case FileMove::Step::Copying: return QStringLiteral("copying");
    case FileMove::Step::Copied: return QStringLiteral("copied");
    case FileMove::Step::Renamed: return QStringLiteral("renamed");
    case FileMove::Step::Placed: return QStringLiteral("placed");
    }
    return QString();
}

QString IdentityName(const FileIdentity &identity)
{
    return QStringLiteral("%1:%2").arg(identity.device).arg(identity.inode);
}

Trace *syncTrace = nullptr;

// Flushes as the program does, and says what it flushed.
int RecordingSync(int fd)
{
    struct stat status = {};
    if (syncTrace && ::fstat(fd, &status) == 0) {
        const QString kind = S_ISDIR(status.st_mode) ? QStringLiteral("folder") : QStringLiteral("file");
        // Told by device and inode as OwnFile tells them.
        syncTrace->Add(QStringLiteral("flush %1 %2:%3")
                           .arg(kind)
                           .arg((quint64(major(status.st_dev)) << 32) | minor(status.st_dev))
                           .arg(status.st_ino));
    }
    return ::fsync(fd);
}
} // namespace

class FileMoveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stoppedMoveLeavesOneFile_data();
    void stoppedMoveLeavesOneFile();
    void windowAnswersWhileCopying();
    void secondChangeWaitsItsTurn_data();
    void secondChangeWaitsItsTurn();
    void replacedOriginalStays_data();
    void replacedOriginalStays();
    void flushesBeforeEachName();
    void copyHasTheOriginalsMode_data();
    void copyHasTheOriginalsMode();

private:
    // A paused download holding Held bytes of its file in "from".
    Task *PartlyDownloaded();
    // The move stops at `step`: the hook holds it there until `release` or
    // its call-off, or ends it there as a killed program (`kill`).
    void StopAt(FileMove::Step step, bool kill);
    QList<QueueFile::Record> SavedQueue() const;

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_elsewhere;
    std::unique_ptr<TaskLists> m_tasks;
    QString m_from;
    QString m_to;
    QByteArray m_plain;
    Trace m_trace;
    std::atomic<bool> m_held { false };
    std::atomic<bool> m_release { false };
    std::atomic<bool> m_timedOut { false };
};

void FileMoveTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_dir = std::make_unique<QTemporaryDir>();
    ResetProgramState();
    // A memory file system, which most systems mount at /dev/shm.
    m_elsewhere = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zevra-test-XXXXXX"));
    if (!m_elsewhere->isValid()
        || OwnFile::FolderAt(m_elsewhere->path()).device == OwnFile::FolderAt(m_dir->path()).device)
        QSKIP("No other file system to move to");
    m_from = m_dir->path() + QStringLiteral("/from");
    m_to = m_elsewhere->path();
    QVERIFY(QDir().mkpath(m_from));
    m_trace.events.clear();
    m_held = false;
    m_release = false;
    m_timedOut = false;
    m_tasks = std::make_unique<TaskLists>();
    m_tasks->Load();
}

void FileMoveTest::cleanup()
{
    m_release = true;
    m_tasks.reset();
    FileMove::stepHook = nullptr;
    OwnFile::Sync = ::fsync;
    syncTrace = nullptr;
    m_elsewhere.reset();
    m_dir.reset();
    m_data.reset();
}

Task *FileMoveTest::PartlyDownloaded()
{
    m_plain = QByteArray(int(Held), Qt::Uninitialized);
    for (int i = 0; i < m_plain.size(); ++i)
        m_plain[i] = char(i * 7 + i / 4096);
    Task *task = m_tasks->AddTask(HashcodeMaker::ForFile(QStringLiteral("file.bin"), Held + 1000, 1).Text(), m_from);
    WriteFile(task->LocalPath(), m_plain);
    task->SetOwnFile(OwnFile::IdentityAt(task->LocalPath()));
    task->SetChosenFolder(OwnFile::FolderAt(m_from));
    task->setStatus(Task::Paused, true);
    return task;
}

void FileMoveTest::StopAt(FileMove::Step step, bool kill)
{
    FileMove::stepHook = [this, step, kill](FileMove::Step reached, const std::atomic<bool> &calledOff) {
        m_trace.Add(StepName(reached));
        if (reached != step)
            return true;
        if (kill)
            return false;
        m_held = true;
        const QDeadlineTimer deadline(20000);
        while (!m_release && !calledOff && !deadline.hasExpired())
            QThread::msleep(1);
        m_timedOut = !m_release && !calledOff;
        m_held = false;
        return true;
    };
}

QList<QueueFile::Record> FileMoveTest::SavedQueue() const
{
    // The queue is written on a thread of its own.
    Tasks::instance()->WaitForSaves();
    QList<QueueFile::Record> records;
    QueueFile::Read(ReadQueue(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"))), &records);
    return records;
}

void FileMoveTest::stoppedMoveLeavesOneFile_data()
{
    QTest::addColumn<FileMove::Step>("step");
    QTest::addColumn<bool>("kill"); // else the window is closed there
    QTest::addColumn<bool>("moved"); // the queue names the new place
    const QList<std::pair<FileMove::Step, bool>> steps { { FileMove::Step::Copying, false },
        { FileMove::Step::Copied, false }, { FileMove::Step::Renamed, false }, { FileMove::Step::Placed, true } };
    for (const bool kill : { true, false }) {
        for (const auto &step : steps) {
            const QString name = (kill ? QStringLiteral("killed ") : QStringLiteral("closed ")) + StepName(step.first);
            QTest::newRow(qPrintable(name)) << step.first << kill << step.second;
        }
    }
}

// A program killed or closed at any step of a move leaves, once started
// again, the file whole at the place its queue names, and nothing else of
// the move; a close calls the move off, which then takes no further step.
void FileMoveTest::stoppedMoveLeavesOneFile()
{
    QFETCH(FileMove::Step, step);
    QFETCH(bool, kill);
    QFETCH(bool, moved);
    Task *task = PartlyDownloaded();
    StopAt(step, kill);
    task->ChangeDownloadFolder(m_to);
    QVERIFY(WaitUntil([&] { return m_trace.Events().contains(StepName(step)) && (kill || m_held); }));
    if (!kill)
        Tasks::instance()->Save(true);
    // The program's end: its tasks go, then it starts again.
    m_tasks->Restart();
    QVERIFY(!m_timedOut);
    QCOMPARE(m_trace.Events().last(), StepName(step));

    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    task = Tasks::instance()->tasks.first();
    const QString folder = moved ? m_to : m_from;
    QCOMPARE(task->folder(), folder);
    QCOMPARE(Entries(folder), QStringList { QStringLiteral("file.bin") });
    QVERIFY(ReadFile(task->LocalPath()) == m_plain);
    QVERIFY(task->ownFile() == OwnFile::IdentityAt(task->LocalPath()));
    QCOMPARE(Entries(moved ? m_from : m_to), QStringList());
    QVERIFY(task->moveLeftovers().isEmpty());
    const QList<QueueFile::Record> saved = SavedQueue();
    QVERIFY(saved.size() == 1 && saved.first().moveLeftovers.isEmpty() && saved.first().folder == folder);
}

// The copy runs off the window's thread: held midway, the window still
// turns, and it is the window that lets it go on.
void FileMoveTest::windowAnswersWhileCopying()
{
    Task *task = PartlyDownloaded();
    StopAt(FileMove::Step::Copying, false);
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [this] {
        if (m_held)
            m_release = true;
    });
    tick.start(1);
    task->ChangeDownloadFolder(m_to);
    QVERIFY(WaitUntil([&] { return task->folder() == m_to && !task->MovingFile(); }));
    QVERIFY(!m_timedOut);
    QVERIFY(m_release);
    QVERIFY(ReadFile(task->LocalPath()) == m_plain);
    QCOMPARE(Entries(m_from), QStringList());
}

void FileMoveTest::secondChangeWaitsItsTurn_data()
{
    QTest::addColumn<QString>("asked"); // what is asked before the second change
    QTest::addColumn<Task::TaskStatus>("then");
    QTest::newRow("queued") << "queue" << Task::Queued;
    QTest::newRow("removed with its file") << "remove" << Task::Removed;
}

// Another folder asked for while the file is copied is refused, and what
// was asked before it still happens once the file has arrived: the file
// moves once.
void FileMoveTest::secondChangeWaitsItsTurn()
{
    QFETCH(QString, asked);
    QFETCH(Task::TaskStatus, then);
    const QString third = m_dir->path() + QStringLiteral("/third");
    QVERIFY(QDir().mkpath(third));
    QPointer<Task> task = PartlyDownloaded();
    StopAt(FileMove::Step::Copying, false);
    task->ChangeDownloadFolder(m_to);
    QVERIFY(WaitUntil([&] { return bool(m_held); }));
    if (asked == QLatin1String("queue"))
        task->Queue();
    else
        task->Remove(1, true);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    QTest::ignoreMessage(
        QtWarningMsg, "The download's file is still being moved; it cannot move again before it is there");
    task->ChangeDownloadFolder(third);
    QVERIFY(WaitUntil([&] { return answerer.pending() == 0; }));
    QCOMPARE(answerer.seen.first().text,
        QStringLiteral("Cannot move the file to new directory.\nthe file is still being moved"));
    m_release = true;

    QVERIFY(WaitUntil([&] { return !task || (task->status == then && !task->Moving()); }));
    QCOMPARE(Entries(third), QStringList());
    QCOMPARE(Entries(m_from), QStringList());
    if (then == Task::Removed) {
        QCOMPARE(Entries(m_to), QStringList());
    } else {
        QCOMPARE(task->folder(), m_to);
        QVERIFY(ReadFile(task->LocalPath()) == m_plain);
    }
}

void FileMoveTest::replacedOriginalStays_data()
{
    QTest::addColumn<FileMove::Step>("step"); // when another program replaces it
    QTest::addColumn<bool>("moved");
    QTest::newRow("while it is copied") << FileMove::Step::Copying << false;
    QTest::newRow("before it goes") << FileMove::Step::Placed << true;
}

// What another program puts at the original's name while the file moves is
// not the download's: it stays untouched. Before the task takes its copy,
// the copy goes too; after, the download keeps its file in the new folder.
void FileMoveTest::replacedOriginalStays()
{
    QFETCH(FileMove::Step, step);
    QFETCH(bool, moved);
    Task *task = PartlyDownloaded();
    const QString original = task->LocalPath();
    StopAt(step, false);
    ModalAnswerer answerer;
    if (!moved) {
        answerer.answer(QStringLiteral("OK"));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^Cannot move .* : \"the file or its new name is taken\"$")));
    }
    task->ChangeDownloadFolder(m_to);
    QVERIFY(WaitUntil([&] { return bool(m_held); }));
    QVERIFY(QFile::remove(original));
    WriteFile(original, "someone else's");
    m_release = true;
    QVERIFY(WaitUntil([&] { return !task->MovingFile(); }));

    QCOMPARE(ReadFile(original), QByteArray("someone else's"));
    QCOMPARE(task->folder(), moved ? m_to : m_from);
    if (moved) {
        QCOMPARE(Entries(m_to), QStringList { QStringLiteral("file.bin") });
        QVERIFY(ReadFile(task->LocalPath()) == m_plain);
    } else {
        QCOMPARE(Entries(m_to), QStringList());
        QVERIFY(WaitUntil([&] { return answerer.pending() == 0; }));
    }
    QVERIFY(task->moveLeftovers().isEmpty());
}

// The copy reaches the disk before it takes the file's name, and the name
// before the queue names it and the original goes.
void FileMoveTest::flushesBeforeEachName()
{
    Task *task = PartlyDownloaded();
    StopAt(FileMove::Step::Copying, false);
    m_release = true;
    syncTrace = &m_trace;
    OwnFile::Sync = RecordingSync;
    task->ChangeDownloadFolder(m_to);
    QVERIFY(WaitUntil([&] { return task->folder() == m_to && !task->MovingFile(); }));
    const QStringList expected { QStringLiteral("copying"),
        QStringLiteral("flush file ") + IdentityName(task->ownFile()), QStringLiteral("copied"),
        QStringLiteral("flush folder ") + IdentityName(OwnFile::FolderAt(m_to)), QStringLiteral("renamed"),
        QStringLiteral("placed") };
    QCOMPARE(m_trace.Events(), expected);
}

void FileMoveTest::copyHasTheOriginalsMode_data()
{
    QTest::addColumn<int>("mode");
    // Narrower than the process's mask leaves a new file, and wider.
    QTest::newRow("owner only") << 0600;
    QTest::newRow("group may read") << 0640;
    QTest::newRow("group may write") << 0660;
}

// Nobody the original kept out may read its copy, neither while it is
// copied nor after: the copy has the original's mode from its first byte.
void FileMoveTest::copyHasTheOriginalsMode()
{
    QFETCH(int, mode);
    Task *task = PartlyDownloaded();
    QCOMPARE(::chmod(QFile::encodeName(task->LocalPath()).constData(), mode_t(mode)), 0);
    StopAt(FileMove::Step::Copying, false);
    task->ChangeDownloadFolder(m_to);
    QVERIFY(WaitUntil([&] { return bool(m_held); }));
    const QStringList copying = Entries(m_to);
    QCOMPARE(copying.size(), 1);
    QCOMPARE(UnixMode(m_to + QLatin1Char('/') + copying.first()), mode);
    m_release = true;
    QVERIFY(WaitUntil([&] { return task->folder() == m_to && !task->MovingFile(); }));
    QCOMPARE(UnixMode(task->LocalPath()), mode);
    QVERIFY(ReadFile(task->LocalPath()) == m_plain);
}

QTEST_MAIN(FileMoveTest)
#include "tst_filemove.moc"
