// The queue file as a kill may leave it: every version saved while queues
// of transfers move on against the stand-in service, taken as each replaces
// the last, and what the next start makes of the one on disk when the
// program ended just after a download made its file.
#include "core/SaveFile.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/ProgramState.h"
#include "support/RandomBytes.h"
#include "support/StandinTransferService.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "support/WaitUntil.h"
#include "transfer/OwnFile.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/QueueWriter.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "transfer/TransferManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const int ServerId = StandinTransferService::FileServerId;

QString QueueFilePath()
{
    return Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
}

// Every version of the queue as its files hold it after each write, with
// whether the file at `watched` existed by then.
class QueueVersions
{
public:
    explicit QueueVersions(const QString &watched = QString())
    {
        QueueWriter::writtenHook = [this, watched](const QString &path) {
            const QByteArray bytes = ReadQueue(path);
            const QMutexLocker locker(&m_mutex);
            m_versions << Version { bytes, !watched.isEmpty() && QFileInfo::exists(watched) };
        };
    }
    ~QueueVersions()
    {
        Tasks::instance()->WaitForSaves();
        QueueWriter::writtenHook = nullptr;
    }
    Q_DISABLE_COPY(QueueVersions)

    struct Version
    {
        QByteArray bytes;
        bool watchedExisted;
    };
    QList<Version> Taken()
    {
        const QMutexLocker locker(&m_mutex);
        return m_versions;
    }

private:
    QMutex m_mutex;
    QList<Version> m_versions;
};

// Whether the next start resumes a task saved this way.
bool Resumed(const QueueFile::Record &record)
{
    switch (record.status) {
    case Task::Transferring:
    case Task::Awaiting:
    case Task::Starting: return true;
    case Task::Reconnecting: return record.tries < TransferManager::MaxTries;
    default: return false;
    }
}

// The directions whose queued tasks a start from this version would leave
// waiting with nothing of theirs running; empty when there are none.
QString Stranded(const QByteArray &bytes)
{
    QList<QueueFile::Record> records;
    if (QueueFile::Read(bytes, &records) != QueueFile::Outcome::Complete)
        return QStringLiteral("unreadable");
    QStringList stranded;
    for (const bool upload : { false, true }) {
        bool queued = false;
        bool running = false;
        QStringList statuses;
        for (const QueueFile::Record &record : qAsConst(records)) {
            if (record.isUpload != upload)
                continue;
            queued = queued || record.status == Task::Queued;
            running = running || Resumed(record);
            statuses << QString::number(record.status);
        }
        if (queued && !running)
            stranded << (upload ? QStringLiteral("uploads ") : QStringLiteral("downloads ")) + statuses.join(',');
    }
    return stranded.join(QStringLiteral("; "));
}
} // namespace

class QueueTurnsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everySaveNamesARunningTask_data();
    void everySaveNamesARunningTask();
    void killAfterTheFileIsMade_data();
    void killAfterTheFileIsMade();

private:
    // A file of `size` bytes named `name` to transfer: stored on the server
    // for a download, in the folder for an upload. Returns its hashcode.
    QString File(const QString &name, qint64 size, bool upload, QByteArray *plain);

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<StandinTransferService> m_service;
    std::unique_ptr<TaskLists> m_tasks;
};

void QueueTurnsTest::init()
{
    m_data = std::make_unique<TestDataFolder>();
    m_dir = std::make_unique<QTemporaryDir>();
    ResetProgramState();
    QSettings *settings = m_data->settings();
    m_service = std::make_unique<StandinTransferService>(settings);
    settings->setValue("Connection/RetryDelays", "1,1,1,1");
    settings->setValue("Connection/CountdownTick", 100);
    // Nothing here is stranded for the check to find.
    settings->setValue("Connection/StrandCheckInterval", 3600000);
    m_tasks = std::make_unique<TaskLists>();
    m_tasks->Load();
}

void QueueTurnsTest::cleanup()
{
    m_tasks.reset();
    m_service.reset();
    m_dir.reset();
    m_data.reset();
}

QString QueueTurnsTest::File(const QString &name, qint64 size, bool upload, QByteArray *plain)
{
    const HashcodeMaker maker = HashcodeMaker::ForFile(name, size, ServerId);
    *plain = RandomBytes(size);
    if (upload)
        WriteFile(m_dir->path() + QLatin1Char('/') + name, *plain);
    else
        m_service->files.Store(maker.remoteName, *plain, maker.FileKey(), maker.FileIv());
    return maker.Text();
}

void QueueTurnsTest::everySaveNamesARunningTask_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("second"); // what befalls the second task
    for (const bool upload : { false, true }) {
        const char *direction = upload ? "uploads" : "downloads";
        QTest::addRow("%s one after another", direction) << upload << "";
        QTest::addRow("%s, the second fails", direction) << upload << "fails";
        QTest::addRow("%s, the second is removed while it runs", direction) << upload << "removed";
        QTest::addRow("%s, the second is paused while queued", direction) << upload << "paused";
    }
}

void QueueTurnsTest::everySaveNamesARunningTask()
{
    // However the queue moves on, each version of its file names a task of
    // the direction as running while any of it is queued: a kill at any
    // moment leaves a queue the next start moves on.
    QFETCH(bool, upload);
    QFETCH(QString, second);
    if (second == QLatin1String("removed"))
        m_service->files.replyDelay = 300; // the second runs long enough to be removed
    QueueVersions versions;
    QList<Task *> tasks;
    {
        // Added and the first started as the window adds them: one save.
        const Tasks::Batch batch(Tasks::Batch::SaveAtEnd);
        for (int i = 0; i < 4; ++i) {
            QByteArray plain;
            const QString code = File(QStringLiteral("f%1.bin").arg(i), 3000 + i, upload, &plain);
            tasks << m_tasks->AddTask(code, m_dir->path(), upload);
            QVERIFY(tasks.last());
        }
        tasks.first()->ScheduleStart();
    }
    Task *odd = tasks.at(1);
    if (second == QLatin1String("fails")) {
        // Fails for good: a download's folder replaced, an upload's file gone.
        if (upload)
            QVERIFY(QFile::remove(odd->LocalPath()));
        else
            odd->SetChosenFolder(FileIdentity { 1, 1, 1 });
    } else if (second == QLatin1String("paused")) {
        odd->Pause();
        QCOMPARE(odd->status, Task::Paused);
    }
    if (second == QLatin1String("removed")) {
        QVERIFY(WaitUntil([odd] { return odd->status == Task::Transferring; }));
        odd->Remove(1);
    }

    const bool ran = WaitUntil(
        [&] {
            for (Task *task : qAsConst(tasks)) {
                if (task != odd && task->status != Task::Done)
                    return false;
            }
            return true;
        },
        20000);
    const QList<QueueVersions::Version> saved = versions.Taken();
    for (int i = 0; i < saved.size(); ++i) {
        const QString stranded = Stranded(saved.at(i).bytes);
        QVERIFY2(stranded.isEmpty(),
            qPrintable(QStringLiteral("version %1 of %2 leaves queued %3").arg(i + 1).arg(saved.size()).arg(stranded)));
    }
    QVERIFY(ran);
}

void QueueTurnsTest::killAfterTheFileIsMade_data()
{
    QTest::addColumn<QByteArray>("found"); // what lies at the download's path at the next start
    QTest::addColumn<bool>("takenUp");
    QTest::addColumn<bool>("batch");
    QTest::newRow("the empty file it made") << QByteArray() << true << false;
    QTest::newRow("a file with something in it") << QByteArray("not the download's") << false << false;
    // As while a bulk action waits for its stops or a paste asks its questions.
    QTest::newRow("the empty file it made while a batch holds the saves back") << QByteArray() << true << true;
}

void QueueTurnsTest::killAfterTheFileIsMade()
{
    // The program ends after a download made its file and before the save
    // that names it: the next start takes up that empty file and writes the
    // download into it, leaving no other file beside it. A file that holds
    // something is no file it made: it stays, and the download takes a free
    // name beside it.
    QFETCH(QByteArray, found);
    QFETCH(bool, takenUp);
    QFETCH(bool, batch);
    QByteArray plain;
    const QString code = File(QStringLiteral("made.bin"), 100000, false, &plain);
    Task *task = m_tasks->AddTask(code, m_dir->path());
    QVERIFY(task);
    const QString path = task->LocalPath();
    QList<QueueVersions::Version> saved { { ReadQueue(QueueFilePath()), false } };
    {
        QueueVersions versions(path);
        std::unique_ptr<Tasks::Batch> held(batch ? new Tasks::Batch : nullptr);
        task->ScheduleStart();
        QVERIFY(WaitUntil([task] { return task->status == Task::Done; }));
        held.reset();
        Tasks::instance()->Save(false);
        QVERIFY(Tasks::instance()->WaitForSaves());
        saved << versions.Taken();
    }
    // What was on the disk when the file was made: the last version saved
    // before it existed.
    int made = 0;
    while (made < saved.size() && !saved.at(made).watchedExisted)
        ++made;
    QVERIFY(made > 0 && made < saved.size());

    m_tasks.reset();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(0) && file.write(found) == found.size());
    file.close();
    QCOMPARE(SaveFile(QueueFilePath(), saved.at(made - 1).bytes), QString());
    QFile::remove(QueueJournal::PathBeside(QueueFilePath()));
    m_tasks = std::make_unique<TaskLists>();
    m_tasks->Load();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    Task *resumed = Tasks::instance()->tasks.first();
    // One saved before it ran waits in the queue: the user starts it.
    if (resumed->status == Task::Queued)
        resumed->ScheduleStart();
    QVERIFY(WaitUntil([resumed] { return resumed->status == Task::Done; }));
    QCOMPARE(resumed->LocalPath() == path, takenUp);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), takenUp ? 1 : 2);
    QVERIFY(ReadFile(resumed->LocalPath()) == plain);
    if (!takenUp)
        QCOMPARE(ReadFile(path), found);
}

QTEST_MAIN(QueueTurnsTest)
#include "tst_queueturns.moc"
