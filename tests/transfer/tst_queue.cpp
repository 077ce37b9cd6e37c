// The task collection: the queue file (round trip, older versions, damaged
// files), the statuses tasks come back with, free names for new downloads,
// the rows and the after-transfer actions.
#include "core/Clock.h"
#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/PeakMemory.h"
#include "support/ProgramState.h"
#include "support/QueueReadBack.h"
#include "support/SpokenLanguage.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/OwnFile.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "transfer/TransferManager.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTreeWidgetItem>

#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

namespace {
// One record as the older versions wrote it, by hand.
struct OldRecord
{
    OldRecord() = default;
    // The fields of an older version's record in their order; those left
    // out are empty.
    OldRecord(QString hashcode, bool isUpload, QString folder, qint32 status, double elapsedMs = 0,
        QString deleteKey = {}, QDateTime date = {}, quint8 tries = 0, QString failure = {})
        : hashcode(std::move(hashcode))
        , isUpload(isUpload)
        , folder(std::move(folder))
        , status(status)
        , elapsedMs(elapsedMs)
        , deleteKey(std::move(deleteKey))
        , date(std::move(date))
        , tries(tries)
        , failure(std::move(failure))
    { }

    QString hashcode;
    bool isUpload = false;
    QString folder;
    qint32 status = Task::Queued;
    double elapsedMs = 0;
    QString deleteKey;
    QDateTime date;
    quint8 tries = 0;
    QString failure; // and its cause, in words only
};

OldRecord Queued(const QString &hashcode)
{
    OldRecord record;
    record.hashcode = hashcode;
    return record;
}

QByteArray OldQueueFile(int version, const QList<OldRecord> &records)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(version < 4 ? 11 : 13);
    if (version > 0)
        out << qint8(version);
    for (const OldRecord &r : records) {
        out << r.hashcode << r.isUpload << r.folder << r.status << r.elapsedMs;
        if (version == 0 || version >= 2)
            out << r.deleteKey;
        if (version >= 3)
            out << r.date;
        // The identities of the download's file and folder: none known.
        if (version >= 5)
            out << r.tries << quint64(0) << quint64(0) << qint64(0);
        if (version >= 6)
            out << quint64(0) << quint64(0) << qint64(0);
        if (version >= 7)
            out << r.failure << r.failure;
    }
    return bytes;
}

// The warnings logged while it lives, with their categories.
class LogLines
{
public:
    struct Line
    {
        QString category;
        QString text;
    };

    LogLines()
    {
        current = this;
        previous = qInstallMessageHandler(&LogLines::Record);
    }
    ~LogLines()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    Q_DISABLE_COPY(LogLines)

    QList<Line> lines;

private:
    static void Record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg)
            current->lines.append({ QString::fromLatin1(context.category), text });
        current->previous(type, context, text);
    }

    static LogLines *current;
    QtMessageHandler previous = nullptr;
};
LogLines *LogLines::current = nullptr;

// The program's local time zone while it lives.
class LocalZone
{
public:
    explicit LocalZone(const QByteArray &zone)
        : known(QTimeZone(zone).isValid())
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    Q_DISABLE_COPY(LocalZone)

    const bool known;

private:
    const bool m_wasSet;
    const QByteArray m_old;
};

const qint64 MiB = 1024 * 1024;

// A file of 3 GiB that begins with `start` and goes on with zero bytes, made
// up as it is read: a record that begins in `start` and claims more bytes
// than the file holds never ends. Counts the bytes it serves.
class EndlessRecordFile : public QIODevice
{
public:
    explicit EndlessRecordFile(const QByteArray &start)
        : m_start(start)
    { }

    bool isSequential() const override { return false; }
    qint64 size() const override { return 3 * 1024 * MiB; }

    qint64 served = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, size() - pos());
        const qint64 fromStart = qBound<qint64>(0, m_start.size() - pos(), count);
        if (fromStart > 0)
            std::memcpy(data, m_start.constData() + pos(), size_t(fromStart));
        std::memset(data + fromStart, 0, size_t(count - fromStart));
        served += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_start;
};

QStringList StatusesOf(const QList<Task *> &tasks)
{
    QStringList statuses;
    for (const Task *task : tasks)
        statuses << QString::fromLatin1(QMetaEnum::fromType<Task::TaskStatus>().valueToKey(task->status));
    return statuses;
}
} // namespace

class QueueTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip();
    void portableQueueMakesAPrivateFolder();
    void nothingIsWrittenBeforeLoadOrInBatch();
    void olderVersions_data();
    void olderVersions();
    void damagedFilesAreKeptAside_data();
    void damagedFilesAreKeptAside();
    void damagedDateIsNoDate();
    void largeFilesReadWhole_data();
    void largeFilesReadWhole();
    void endlessRecordEndsTheReading_data();
    void endlessRecordEndsTheReading();
    void datesOfEveryKindReadAsQtReadsThem();
    void localDatesAcrossClockChanges();
    void statusesOnLoad_data();
    void statusesOnLoad();
    void whatTheLoadChangedIsWrittenOnItsOwn();
    void uploadsNeedTheirOwnFile_data();
    void uploadsNeedTheirOwnFile();
    void hashcodeNameStaysInFolder();
    void queueFollowsRowOrder();
    void newDownloadsTakeFreeNames();
    void takenNamesFollowTheQueue();
    void takenNamesCompareAsOnDisk();
    void folderChangeTakesAFreeName();
    void loadedRowsFollowTheSort();
    void loadedTasksGroupByTheirSuffix();
    void loadedRowsShowTheIconOfAFileOnDisk_data();
    void loadedRowsShowTheIconOfAFileOnDisk();
    void statusTexts();
    void doneActions_data();
    void doneActions();
    void timeCountsWhatRan_data();
    void timeCountsWhatRan();
    void failureOutlivesARestart_data();
    void failureOutlivesARestart();
    void stoppedRowsShowWhatIsLeftAfterARestart_data();
    void stoppedRowsShowWhatIsLeftAfterARestart();
    void failureReadsInTheLanguageInUse_data();
    void failureReadsInTheLanguageInUse();
    void failureOfAnUnknownErrorShowsItsWords_data();
    void failureOfAnUnknownErrorShowsItsWords();

private:
    QString Hashcode(const QString &name, qint64 size = 1000);
    Task *AddTask(const QString &name, Task::TaskStatus status, bool upload = false, qint64 size = 1000);
    QString QueuePath() const { return Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")); }
    // The queue file once every save made so far is written.
    QByteArray WrittenQueue() const
    {
        Tasks::instance()->WaitForSaves();
        return ReadQueue(QueuePath());
    }

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TaskLists> m_tasks;
};

void QueueTest::init()
{
    m_data.reset(new TestDataFolder);
    m_dir.reset(new QTemporaryDir);
    ResetProgramState();
    m_tasks = std::make_unique<TaskLists>();
}

void QueueTest::cleanup()
{
    // Whatever the test did, the queue file holds every task as it is.
    const QString differs = QueueReadBackDiffers();
    m_tasks.reset();
    m_dir.reset();
    m_data.reset();
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QString QueueTest::Hashcode(const QString &name, qint64 size)
{
    return HashcodeMaker::ForFile(name, size, 1).Text();
}

Task *QueueTest::AddTask(const QString &name, Task::TaskStatus status, bool upload, qint64 size)
{
    Task *task = new Task(m_tasks->owner());
    task->SetHashcode(Hashcode(name, size));
    task->SetUpload(upload);
    task->SetFolder(m_dir->path());
    task->status = status;
    const int list = upload ? (status == Task::Done ? Tasks::UploadedList : Tasks::UploadList)
                            : (status == Task::Done ? Tasks::DownloadedList : Tasks::DownloadList);
    task->PrepareRow(m_tasks->list(list), status == Task::Done ? Task::FinishedRow : Task::ActiveRow, QIcon(), false);
    if (!Tasks::instance()->Add(task))
        return nullptr;
    return task;
}

void QueueTest::roundTrip()
{
    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    Task *queued = AddTask(QStringLiteral("queued.avi"), Task::Queued);
    Task *done = AddTask(QStringLiteral("done.zip"), Task::Done);
    done->SetElapsedMs(12345.5);
    done->SetDate(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    WriteFile(m_dir->path() + QStringLiteral("/up.bin"), QByteArray(1000, 'u'));
    Task *upload = AddTask(QStringLiteral("up.bin"), Task::Paused, true);
    upload->SetDeleteKey(QStringLiteral("key-1"));
    queued->SetTries(7);
    queued->SetOwnFile({ 2049, 123456, Q_INT64_C(1700000000123456789) });
    tasks->Save(false);

    const QByteArray bytes = WrittenQueue();
    QCOMPARE(bytes.at(0), char(QueueFile::CurrentVersion));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(QueuePath()) & others, QFile::Permissions());

    const QStringList texts = { queued->hashcode().text, done->hashcode().text, upload->hashcode().text };
    m_tasks->Restart();
    QCOMPARE(tasks->tasks.size(), 3);
    QCOMPARE(StatusesOf(tasks->tasks), QStringList({ "Queued", "Done", "Paused" }));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tasks->tasks.at(i)->hashcode().text, texts.at(i));
        QCOMPARE(tasks->tasks.at(i)->id, i + 1);
        QCOMPARE(tasks->tasks.at(i)->folder(), m_dir->path());
    }
    QCOMPARE(tasks->tasks.at(0)->tries(), quint8(7));
    QVERIFY(tasks->tasks.at(0)->ownFile() == FileIdentity({ 2049, 123456, Q_INT64_C(1700000000123456789) }));
    QCOMPARE(tasks->tasks.at(1)->elapsedMs(), 12345.5);
    QCOMPARE(tasks->tasks.at(1)->date(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    QVERIFY(tasks->tasks.at(1)->finishedRow && !tasks->tasks.at(1)->activeRow);
    QCOMPARE(tasks->tasks.at(1)->finishedRow->treeWidget(), m_tasks->list(Tasks::DownloadedList));
    QVERIFY(tasks->tasks.at(2)->isUpload());
    QCOMPARE(tasks->tasks.at(2)->deleteKey(), QStringLiteral("key-1"));
    QCOMPARE(tasks->tasks.at(2)->activeRow->text(5), QStringLiteral("Paused"));
    QCOMPARE(WrittenQueue(), bytes); // nothing changed on the way
    tasks->Save(false);
    QCOMPARE(WrittenQueue(), bytes);
}

void QueueTest::portableQueueMakesAPrivateFolder()
{
    // A portable copy keeps its settings beside itself; its first queue goes
    // to the per-user folder, which nothing has made yet.
    QFile settings(m_data->appDir() + QStringLiteral("/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QVERIFY(settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    settings.close();
    Tools::instance()->CloseSettings();
    QVERIFY(QDir(m_data->dataHome()).removeRecursively());
    Tools::instance()->Settings(true);
    m_tasks->Load();
    AddTask(QStringLiteral("first.avi"), Task::Queued);
    Tasks::instance()->Save(false);
    QVERIFY(Tasks::instance()->WaitForSaves());
    QCOMPARE(QFileInfo(QueuePath()).absolutePath(), m_data->dataFolder());
    for (const QString &folder : { m_data->dataHome(), m_data->dataFolder() })
        QCOMPARE(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void QueueTest::nothingIsWrittenBeforeLoadOrInBatch()
{
    Tasks *tasks = Tasks::instance();
    WriteFile(QueuePath(), OldQueueFile(4, { Queued(Hashcode(QStringLiteral("kept.avi"))) }));
    const QByteArray before = WrittenQueue();
    // A forced log-out during start-up saves before the queue was read.
    tasks->Save(true);
    QCOMPARE(WrittenQueue(), before);

    m_tasks->Load();
    QCOMPARE(tasks->tasks.size(), 1);
    {
        const Tasks::Batch outer;
        AddTask(QStringLiteral("second.avi"), Task::Queued);
        {
            // A batch that begins and ends inside another, as in a message
            // box's loop during a long add, does not end the outer one.
            const Tasks::Batch inner;
        }
        tasks->Save(false);
        QCOMPARE(WrittenQueue(), before);
        tasks->Save(true);
        QVERIFY(WrittenQueue() != before);
    }
    QCOMPARE(tasks->batch, 0);

    // A task without any row is not written and leaves the collection.
    Task *rowless = new Task(m_tasks->owner());
    rowless->SetHashcode(Hashcode(QStringLiteral("rowless.avi")));
    tasks->tasks.append(rowless);
    tasks->Save(false);
    QCOMPARE(tasks->tasks.size(), 2);
    QList<QueueFile::Record> records;
    QCOMPARE(QueueFile::Read(WrittenQueue(), &records), QueueFile::Outcome::Complete);
    QCOMPARE(records.size(), 2);
}

void QueueTest::olderVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<bool>("hasDate");
    QTest::newRow("0: no version byte, read as 2") << 0 << true << false;
    QTest::newRow("1") << 1 << false << false;
    QTest::newRow("2") << 2 << true << false;
    QTest::newRow("3") << 3 << true << true;
    QTest::newRow("4") << 4 << true << true;
    QTest::newRow("5") << 5 << true << true;
    QTest::newRow("6") << 6 << true << true;
    QTest::newRow("7") << 7 << true << true;
}

void QueueTest::olderVersions()
{
    QFETCH(int, version);
    QFETCH(bool, hasKey);
    QFETCH(bool, hasDate);
    const QDateTime date(QDate(2019, 1, 2), QTime(3, 4, 5));
    QList<OldRecord> records;
    records << OldRecord { Hashcode(QStringLiteral("a.avi")), false, QStringLiteral("/x"), Task::Done, 1500, "k1",
        date };
    records << OldRecord { QStringLiteral("<-hnot-a-hashcode->"), false, QStringLiteral("/y"), Task::Queued, 0, "",
        {} };
    records << OldRecord { Hashcode(QStringLiteral("b.avi")), false, QStringLiteral("/z"), Task::Failed, 0, "k3", date,
        4, QStringLiteral("Unknown error.") };
    WriteFile(QueuePath(), OldQueueFile(version, records));

    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    // The record that does not decrypt is skipped (the file is kept aside);
    // the ones after it are read.
    QCOMPARE(tasks->tasks.size(), 2);
    QCOMPARE(tasks->tasks.at(0)->hashcode().fileName, QStringLiteral("a.avi"));
    QCOMPARE(tasks->tasks.at(1)->folder(), QStringLiteral("/z"));
    QCOMPARE(tasks->tasks.at(1)->id, 2);
    QCOMPARE(tasks->tasks.at(0)->elapsedMs(), 1500.0);
    QCOMPARE(tasks->tasks.at(1)->deleteKey(), hasKey ? QStringLiteral("k3") : QString());
    QCOMPARE(tasks->tasks.at(0)->date(), hasDate ? date : QDateTime());
    QCOMPARE(tasks->tasks.at(1)->tries(), quint8(version >= 5 ? 4 : 0));
    // What failed is known only in words, which show as they were kept.
    if (version >= 7)
        QCOMPARE(tasks->tasks.at(1)->activeRow->text(Task::StatusColumn), QStringLiteral("Unknown error."));
    QCOMPARE(QDir(QFileInfo(QueuePath()).absolutePath()).entryList({ "*.bad" }).size(), 1);
}

void QueueTest::damagedFilesAreKeptAside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("readAhead");
    const QList<OldRecord> records = { Queued(Hashcode(QStringLiteral("one.avi"))),
        Queued(Hashcode(QStringLiteral("two.avi"))), Queued(Hashcode(QStringLiteral("three.avi"))) };
    const QByteArray good = OldQueueFile(4, records);
    // One character of a stored hashcode changed: an upload's record holds
    // its deletion key, so it must not go unseen.
    QList<OldRecord> changed = records;
    changed[1].isUpload = true;
    changed[1].deleteKey = QStringLiteral("key-2");
    // The key letter, 'a' to 'c', becomes one no key is made for.
    changed[1].hashcode[changed[1].hashcode.size() - 5] = QLatin1Char('d');
    const QList<std::tuple<const char *, QByteArray, int>> files = {
        { "cut in the last record", good.left(good.size() - 7), 2 },
        { "cut in a string length", good.left(OldQueueFile(4, records.mid(0, 1)).size() + 2), 1 },
        { "unknown version", QByteArray("\x09") + good.mid(1), 0 },
        { "negative version", QByteArray("\xF0") + good.mid(1), 0 },
        { "string longer than the file", QByteArray::fromHex("047ffffff0") + QByteArray(64, 'x'), 0 },
        { "a changed character in a hashcode", OldQueueFile(4, changed), 2 },
    };
    // The window reads the file while it starts; what it finds is the same.
    for (const bool readAhead : { false, true }) {
        for (const auto &file : files) {
            QTest::addRow("%s%s", std::get<0>(file), readAhead ? ", read ahead" : "")
                << std::get<1>(file) << std::get<2>(file) << readAhead;
        }
    }
}

void QueueTest::damagedFilesAreKeptAside()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, loaded);
    QFETCH(bool, readAhead);
    WriteFile(QueuePath(), bytes);
    Tasks *tasks = Tasks::instance();
    const LogLines log;
    if (readAhead)
        tasks->ReadAhead();
    m_tasks->Load();
    QCOMPARE(tasks->tasks.size(), loaded);

    // Kept whole under a dated name, said in one line of the queue's
    // category; what was read is written at once.
    const QDir folder(QFileInfo(QueuePath()).absolutePath());
    const QStringList aside = folder.entryList({ "tasks.bin.*.bad" });
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadFile(folder.filePath(aside.first())), bytes);
    QCOMPARE(log.lines.size(), 1);
    QCOMPARE(log.lines.first().category, QStringLiteral("zevra.queue"));
    QVERIFY2(log.lines.first().text.contains(aside.first()), qPrintable(log.lines.first().text));
    if (QByteArray(QTest::currentDataTag()).contains("hashcode"))
        QVERIFY2(log.lines.first().text.contains("record 2 of 3"), qPrintable(log.lines.first().text));
    QList<QueueFile::Record> written;
    QCOMPARE(QueueFile::Read(WrittenQueue(), &written), QueueFile::Outcome::Complete);
    QCOMPARE(written.size(), loaded);
    tasks->Save(false);
    QCOMPARE(ReadFile(folder.filePath(aside.first())), bytes);
    QList<QueueFile::Record> records;
    QCOMPARE(QueueFile::Read(WrittenQueue(), &records), QueueFile::Outcome::Complete);
    QCOMPARE(records.size(), tasks->tasks.size());
}

void QueueTest::damagedDateIsNoDate()
{
    // An invalid day with a time-zone kind byte no version writes: Qt's own
    // reader of the date crashes on it.
    const QDateTime date(QDate(2019, 1, 2), QTime(3, 4, 5));
    QByteArray bytes = OldQueueFile(4, { Queued(Hashcode(QStringLiteral("one.avi"))) });
    bytes[bytes.size() - 1] = '\xff';
    OldRecord second = Queued(Hashcode(QStringLiteral("two.avi")));
    second.date = date;
    bytes += OldQueueFile(4, { second }).mid(1);
    WriteFile(QueuePath(), bytes);

    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    QCOMPARE(tasks->tasks.size(), 2);
    QCOMPARE(tasks->tasks.at(0)->date(), QDateTime());
    QCOMPARE(tasks->tasks.at(1)->hashcode().fileName, QStringLiteral("two.avi"));
    QCOMPARE(tasks->tasks.at(1)->date(), date);
}

void QueueTest::largeFilesReadWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("whole");
    QTest::addColumn<bool>("complete");

    // Megabytes, which the file is read in pieces of, with one record longer
    // than several pieces.
    QList<QueueFile::Record> records;
    for (int i = 0; i < 3000; ++i) {
        QueueFile::Record record;
        record.hashcode = QString(500, QChar('a' + i % 26));
        record.folder = QStringLiteral("/folder/%1").arg(i);
        record.status = i;
        record.elapsedMs = i / 4.0;
        record.date = QDateTime(QDate(2024, 1, 1 + i % 28), QTime(i % 24, 5), Qt::UTC);
        record.tries = quint8(i);
        record.ownFile = { quint64(i), quint64(i) * 7, i * 11 };
        records << record;
    }
    records[1500].folder = QString(1500000, QLatin1Char('x'));
    const QByteArray good = QueueFile::Write(records);
    const auto start = [&records](int record) { return QueueFile::Write(records.mid(0, record)).size(); };

    QTest::newRow("whole") << good << 3000 << true;
    QTest::newRow("cut in the last record") << good.left(good.size() - 3) << 2999 << false;
    QTest::newRow("cut in the long record") << good.left(start(1501) - 100) << 1500 << false;
    QByteArray odd = good;
    odd[start(2000) + 3] = char(odd.at(start(2000) + 3) | 1);
    QTest::newRow("odd text length after the long record") << odd << 2000 << false;
}

void QueueTest::largeFilesReadWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, whole);
    QFETCH(bool, complete);
    WriteFile(QueuePath(), bytes);
    QFile file(QueuePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QueueFile::Record> records;
    QCOMPARE(QueueFile::Read(&file, &records), complete ? QueueFile::Outcome::Complete : QueueFile::Outcome::Truncated);
    QCOMPARE(records.size(), whole);
    // Written again, the records read give the bytes they were read from.
    const QByteArray again = QueueFile::Write(records);
    QVERIFY(again == bytes.left(again.size()));
}

void QueueTest::endlessRecordEndsTheReading_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("whole");

    QueueFile::Record record;
    record.hashcode = Hashcode(QStringLiteral("one.avi"));
    record.folder = QStringLiteral("/folder");
    const QByteArray one = QueueFile::Write({ record });
    // A hashcode of an even byte count beyond any file: its characters are
    // the zero bytes that follow.
    const QByteArray endless("\xff\xff\xff\xfe", 4);
    QTest::newRow("first record") << one.left(1) + endless << 0;
    QTest::newRow("after a whole record") << one + endless << 1;
}

void QueueTest::endlessRecordEndsTheReading()
{
    QFETCH(QByteArray, start);
    QFETCH(int, whole);
    EndlessRecordFile file(start);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const bool measured = PeakIsHeld && ResetPeakMemory();
    const qint64 before = PeakMemory();

    // Read as a damaged file is, what came before the record kept, after a
    // few megabytes of it.
    QList<QueueFile::Record> records;
    QCOMPARE(QueueFile::Read(&file, &records), QueueFile::Outcome::Truncated);
    QCOMPARE(records.size(), whole);
    QVERIFY2(file.served < 8 * MiB, qPrintable(QString("%1 MiB read").arg(file.served / MiB)));
    const qint64 held = PeakMemory() - before;
    if (measured)
        QVERIFY2(held < 16 * MiB, qPrintable(QString("%1 MiB held").arg(held / MiB)));
}

void QueueTest::datesOfEveryKindReadAsQtReadsThem()
{
    // Files written by Qt's own stream hold dates of every kind; each comes
    // back as Qt's reader of that form gives it, whole or not. Away from
    // UTC, so that local and universal times differ.
    const LocalZone zone("America/Sao_Paulo");
    if (!zone.known)
        QSKIP("The zone is not in this system's time-zone data");
    const QList<QDateTime> dates = { QDateTime(), QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10, 11), Qt::UTC),
        QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::OffsetFromUTC, 5400),
        QDateTime(QDate(2021, 12, 7), QTime(8, 9), QTimeZone(QByteArrayLiteral("America/New_York"))),
        QDateTime(QDate(2021, 6, 7), QTime(8, 9)), QDateTime(QDate(2021, 6, 7), QTime()),
        QDateTime(QDate(), QTime(8, 9), Qt::UTC) };
    QList<OldRecord> records;
    for (const QDateTime &date : dates) {
        OldRecord record = Queued(Hashcode(QStringLiteral("d%1.avi").arg(records.size())));
        record.date = date;
        records << record;
    }
    WriteFile(QueuePath(), OldQueueFile(4, records));
    m_tasks->Load();
    const QList<Task *> tasks = Tasks::instance()->tasks;
    QCOMPARE(tasks.size(), dates.size());
    for (int i = 0; i < dates.size(); ++i) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_0);
        out << dates.at(i);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_0);
        QDateTime expected;
        in >> expected;
        // The same instant and wall time; a local date may carry its zone.
        const QDateTime &read = tasks.at(i)->date();
        const QString wall = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
        QVERIFY2(
            read == expected && read.isValid() == expected.isValid() && read.toString(wall) == expected.toString(wall),
            qPrintable(QStringLiteral("%1: %2, not %3").arg(i).arg(read.toString(wall), expected.toString(wall))));
    }
    // Read back while the zone holds: a local date names another instant in
    // another zone.
    const QString differs = QueueReadBackDiffers();
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    m_tasks.reset();
}

void QueueTest::localDatesAcrossClockChanges()
{
    // Dates either side of the spring and the autumn change of a zone with
    // summer time, two of them at one wall time: each row shows its local
    // time, the rows sort by instant, and a save writes local dates of the
    // same instants back.
    const LocalZone zone("Europe/Warsaw");
    if (!zone.known)
        QSKIP("The zone is not in this system's time-zone data");

    const struct
    {
        const char *utc;
        const char *shown;
    } dates[] = {
        { "2025-10-26T01:30:00Z", "2025-10-26 02:30:00" }, // winter time again
        { "2025-03-30T00:59:59Z", "2025-03-30 01:59:59" },
        { "2025-03-30T01:00:00Z", "2025-03-30 03:00:00" }, // summer time
        { "2025-10-26T00:30:00Z", "2025-10-26 02:30:00" }, // still summer time
    };
    QList<OldRecord> records;
    for (int i = 0; i < 4; ++i) {
        const QDateTime local = QDateTime::fromString(QLatin1String(dates[i].utc), Qt::ISODate).toLocalTime();
        records << OldRecord { Hashcode(QStringLiteral("d%1.avi").arg(i)), false, m_dir->path(), Task::Done, 0, {},
            local };
    }
    WriteFile(QueuePath(), OldQueueFile(4, records));

    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    QCOMPARE(tasks->tasks.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(tasks->tasks.at(i)->finishedRow->text(4), QLatin1String(dates[i].shown));
    MyListWidget *list = m_tasks->list(Tasks::DownloadedList);
    list->setColumnCount(6);
    list->sortItems(4, Qt::AscendingOrder);
    QStringList order;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        order << list->topLevelItem(row)->text(0);
    QCOMPARE(order, QStringList({ "d1.avi", "d2.avi", "d3.avi", "d0.avi" }));

    // Read back by Qt's own reader of dates.
    tasks->Save(false);
    QDataStream in(WrittenQueue());
    in.setVersion(13);
    qint8 version = 0;
    in >> version;
    for (int i = 0; i < 4; ++i) {
        QString text;
        bool upload = false;
        QString folder;
        qint32 status = 0;
        double elapsed = 0;
        QString key;
        QDateTime date;
        quint8 tries = 0;
        FileIdentity file;
        FileIdentity chosenFolder;
        QString failure;
        QString cause;
        TransferFailure reason;
        quint8 shape = 0;
        quint8 leftovers = 0;
        in >> text >> upload >> folder >> status >> elapsed >> key >> date >> tries >> file.device >> file.inode
            >> file.birthNs >> chosenFolder.device >> chosenFolder.inode >> chosenFolder.birthNs >> failure >> cause
            >> shape >> reason.code >> reason.cause >> reason.folder >> leftovers;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(date.timeSpec(), Qt::LocalTime);
        QCOMPARE(date, records.at(i).date);
    }
    QVERIFY(in.atEnd());
    // Read back while the zone holds: a local date names another instant in
    // another zone.
    const QString differs = QueueReadBackDiffers();
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    m_tasks.reset();
}

void QueueTest::statusesOnLoad_data()
{
    QTest::addColumn<bool>("premium");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QList<int>>("saved");
    QTest::addColumn<QStringList>("loaded");
    const int T = Task::Transferring;
    const int S = Task::Starting;
    const int R = Task::Reconnecting;
    const int GivenUp = -R; // Reconnecting, with its tries used up
    QTest::newRow("free: one download resumes")
        << false << false << QList<int> { T, T, T } << QStringList { "Starting", "Paused", "Paused" };
    QTest::newRow("premium: three resume") << true << false << QList<int> { T, int(Task::Awaiting), T, T }
                                           << QStringList { "Starting", "Starting", "Starting", "Paused" };
    QTest::newRow("uploads: five resume")
        << false << true << QList<int> { T, T, T, T, T, T }
        << QStringList { "Starting", "Starting", "Starting", "Starting", "Starting", "Paused" };
    // A start on its way goes on too, after the transfers that ran; beyond
    // the limit it waits queued. A transfer waiting for its next try waits
    // for it again.
    QTest::newRow("premium: starting and retrying go on")
        << true << false << QList<int> { R, S, T, S, int(Task::Queued) }
        << QStringList { "Reconnecting", "Starting", "Starting", "Starting", "Queued" };
    QTest::newRow("free: a retry waits for its try")
        << false << false << QList<int> { R, T } << QStringList { "Reconnecting", "Starting" };
    QTest::newRow("the rest") << false << false
                              << QList<int> { GivenUp, int(Task::Done), int(Task::Paused), int(Task::Queued),
                                     int(Task::Connecting), 77, int(Task::Failed) }
                              << QStringList { "Failed", "Done", "Paused", "Queued", "Queued", "Queued", "Failed" };
}

void QueueTest::statusesOnLoad()
{
    QFETCH(bool, premium);
    QFETCH(bool, upload);
    QFETCH(QList<int>, saved);
    QFETCH(QStringList, loaded);
    if (premium)
        Global::UserAccount.accountFlags = Account::Premium;
    QList<QueueFile::Record> records;
    for (int i = 0; i < saved.size(); ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        if (upload)
            WriteFile(m_dir->path() + QLatin1Char('/') + name, QByteArray(1000, 'x'));
        QueueFile::Record record;
        record.hashcode = Hashcode(name);
        record.isUpload = upload;
        record.folder = m_dir->path();
        record.status = qAbs(saved.at(i));
        record.tries = saved.at(i) < 0 ? 20 : 3;
        records << record;
    }
    WriteFile(QueuePath(), QueueFile::Write(records));
    m_tasks->Load();
    const QList<Task *> tasks = Tasks::instance()->tasks;
    QCOMPARE(StatusesOf(tasks), loaded);
    // Each row says where its task stands; one that resumes says it as
    // soon as its start runs.
    for (const Task *task : tasks) {
        QCOMPARE(task->activeRow != nullptr, task->status != Task::Done);
        if (task->activeRow && task->status != Task::Starting)
            QVERIFY2(!task->activeRow->text(Task::StatusColumn).isEmpty(), qPrintable(task->hashcode().fileName));
    }
    // A task that retries goes on counting its tries.
    QCOMPARE(tasks.first()->tries(), quint8(saved.first() < 0 ? 20 : 3));
}

// A download queued by an older version takes up its folder as it loads:
// that is written without waiting for the next change, which may be one
// that waits for the queue.
void QueueTest::whatTheLoadChangedIsWrittenOnItsOwn()
{
    QueueFile::Record record;
    record.hashcode = Hashcode(QStringLiteral("old.bin"));
    record.folder = m_dir->path();
    record.status = Task::Paused;
    WriteFile(QueuePath(), QueueFile::Write({ record }));
    m_tasks->Load();
    const FileIdentity folder = OwnFile::RealFolderAt(m_dir->path());
    QVERIFY(!folder.isNull());
    const auto written = [this] {
        Tasks::instance()->WaitForSaves();
        return QueueJournal::ReadFiles(QueuePath()).queue.records.value(0).chosenFolder;
    };
    QTRY_VERIFY(written() == folder);
}

void QueueTest::uploadsNeedTheirOwnFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");
    QTest::newRow("own file") << "mine.bin" << QByteArray(1000, 'm') << "Queued";
    QTest::newRow("missing") << "gone.bin" << QByteArray() << "Failed";
    QTest::newRow("other size") << "mine.bin" << QByteArray(999, 'm') << "Failed";
    QTest::newRow("path in the name") << "../mine.bin" << QByteArray(1000, 'm') << "Failed";
    QTest::newRow("backslash") << "..\\mine.bin" << QByteArray(1000, 'm') << "Failed";
}

void QueueTest::uploadsNeedTheirOwnFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);
    QDir(m_dir->path()).mkpath(QStringLiteral("in"));
    if (!content.isEmpty()) {
        WriteFile(m_dir->path() + QStringLiteral("/mine.bin"), content);
        WriteFile(m_dir->path() + QStringLiteral("/in/mine.bin"), content);
    }
    WriteFile(QueuePath(),
        OldQueueFile(4, { { Hashcode(name), true, m_dir->path() + QStringLiteral("/in"), Task::Queued, 0, {}, {} } }));
    m_tasks->Load();
    QCOMPARE(StatusesOf(Tasks::instance()->tasks), QStringList { status });
}

void QueueTest::hashcodeNameStaysInFolder()
{
    WriteFile(QueuePath(),
        OldQueueFile(4, { { Hashcode(QStringLiteral("../x")), false, m_dir->path(), Task::Queued, 0, {}, {} } }));
    m_tasks->Load();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    const QString path = Tasks::instance()->tasks.first()->LocalPath();
    QVERIFY(path.isEmpty() || QFileInfo(path).absolutePath() == QFileInfo(m_dir->path()).absoluteFilePath());
}

void QueueTest::queueFollowsRowOrder()
{
    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    Task *a = AddTask(QStringLiteral("a.avi"), Task::Queued);
    Task *done = AddTask(QStringLiteral("done.avi"), Task::Done);
    Task *b = AddTask(QStringLiteral("b.avi"), Task::Queued);
    Task *paused = AddTask(QStringLiteral("p.avi"), Task::Paused);
    // The user dragged B above A.
    MyListWidget *list = m_tasks->list(Tasks::DownloadList);
    list->insertTopLevelItem(0, list->takeTopLevelItem(list->indexOfTopLevelItem(b->activeRow)));
    tasks->Save(false);
    QCOMPARE(tasks->tasks, (QList<Task *> { b, done, a, paused }));
    QVERIFY(Tasks::queueSorting(b, a));
    QVERIFY(!Tasks::queueSorting(a, b));
    QVERIFY(!Tasks::queueSorting(done, a) && !Tasks::queueSorting(a, done));
}

void QueueTest::newDownloadsTakeFreeNames()
{
    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    const QByteArray theirs = "a file the program did not make";
    WriteFile(m_dir->path() + QStringLiteral("/movie.avi"), theirs);
    Task *first = AddTask(QStringLiteral("movie.avi"), Task::Queued);
    Task *second = AddTask(QStringLiteral("movie.avi"), Task::Queued);
    QVERIFY(first && second);
    QCOMPARE(first->hashcode().fileName, QStringLiteral("movie (2).avi"));
    QCOMPARE(second->hashcode().fileName, QStringLiteral("movie (3).avi"));
    QCOMPARE(ReadFile(m_dir->path() + QStringLiteral("/movie.avi")), theirs);
    // The name is kept across a restart: the task resumes its own file only.
    m_tasks->Restart();
    QCOMPARE(tasks->tasks.at(0)->hashcode().fileName, QStringLiteral("movie (2).avi"));

    // An old hashcode cannot carry another name: it is not added.
    Task *old = new Task(m_tasks->owner());
    old->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("movie.avi"), 1000, 1, 'b').Text());
    old->SetFolder(m_dir->path());
    QVERIFY(!tasks->Add(old));
    QCOMPARE(tasks->tasks.size(), 2);
}

// The names unfinished downloads hold are looked up, not searched: the
// look-up must follow every way a task gets, leaves or changes its path.
void QueueTest::takenNamesFollowTheQueue()
{
    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    const QString other = m_dir->path() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    const auto nameOf = [this](const QString &name, const QString &folder) {
        Task *task = AddTask(name, Task::Queued);
        if (!task || folder == m_dir->path())
            return task ? task->hashcode().fileName : QString();
        // Another folder: the task leaves and comes back with it.
        Tasks::instance()->RemoveFromList(task, true);
        task->SetHashcode(Hashcode(name, 1000));
        task->SetFolder(folder);
        task->status = Task::Queued;
        return Tasks::instance()->Add(task) ? task->hashcode().fileName : QString();
    };

    Task *first = nullptr;
    {
        // Added together, each holds its name for the next.
        const Tasks::Batch batch;
        first = AddTask(QStringLiteral("a.avi"), Task::Queued);
        QCOMPARE(nameOf(QStringLiteral("a.avi"), m_dir->path()), QStringLiteral("a (2).avi"));
    }
    QCOMPARE(first->hashcode().fileName, QStringLiteral("a.avi"));

    // A task that moves to another folder takes its name along.
    first->ChangeDownloadFolder(other);
    QCOMPARE(first->folder(), other);
    QCOMPARE(nameOf(QStringLiteral("a.avi"), other), QStringLiteral("a (2).avi"));
    Task *second = AddTask(QStringLiteral("a.avi"), Task::Queued);
    QCOMPARE(second->hashcode().fileName, QStringLiteral("a.avi"));

    // A removed task frees its name, a finished one holds none.
    tasks->RemoveFromList(second, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Task *third = AddTask(QStringLiteral("a.avi"), Task::Queued);
    QCOMPARE(third->hashcode().fileName, QStringLiteral("a.avi"));
    third->status = Task::Done;
    QCOMPARE(nameOf(QStringLiteral("a.avi"), m_dir->path()), QStringLiteral("a.avi"));

    // One that finds a file at its path as it starts holds the name it
    // takes instead.
    Task *renamed = AddTask(QStringLiteral("c.avi"), Task::Queued);
    WriteFile(m_dir->path() + QStringLiteral("/c.avi"), "theirs");
    QVERIFY(tasks->GiveFreeName(renamed));
    QCOMPARE(renamed->hashcode().fileName, QStringLiteral("c (2).avi"));
    QCOMPARE(nameOf(QStringLiteral("c (2).avi"), m_dir->path()), QStringLiteral("c (2) (2).avi"));

    // Tasks read from the queue file hold theirs.
    m_tasks->Restart();
    QCOMPARE(nameOf(QStringLiteral("a.avi"), m_dir->path()), QStringLiteral("a (3).avi"));
    QCOMPARE(nameOf(QStringLiteral("a.avi"), other), QStringLiteral("a (3).avi"));
}

// Two texts the file system stores as one name are one file.
void QueueTest::takenNamesCompareAsOnDisk()
{
    m_tasks->Load();
    const QChar high(0xd800);
    const QChar low(0xdc00);
    const QString inFolder = m_dir->path();
    Task *first = m_tasks->AddTask(Hashcode(QStringLiteral("a") + high + QStringLiteral(".txt")), inFolder);
    Task *second = m_tasks->AddTask(Hashcode(QStringLiteral("a") + low + QStringLiteral(".txt")), inFolder);
    // Lone halves of a surrogate pair, in the folders of two downloads.
    const QString folderA = inFolder + QStringLiteral("/d") + high;
    const QString folderB = inFolder + QStringLiteral("/d") + low;
    Task *third = m_tasks->AddTask(Hashcode(QStringLiteral("b.txt")), folderA);
    Task *fourth = m_tasks->AddTask(Hashcode(QStringLiteral("b.txt")), folderB);
    QVERIFY(first && second && third && fourth);
    QSet<QByteArray> onDisk;
    for (const Task *task : { first, second, third, fourth })
        onDisk.insert(QFile::encodeName(task->LocalPath()));
    QCOMPARE(onDisk.size(), 4);
    // The name written is the name shown.
    QCOMPARE(QFile::decodeName(QFile::encodeName(first->LocalPath())), first->LocalPath());
    QCOMPARE(QFileInfo(second->LocalPath()).fileName(), QStringLiteral("a_ (2).txt"));
}

void QueueTest::folderChangeTakesAFreeName()
{
    m_tasks->Load();
    const QString other = m_dir->path() + QStringLiteral("/other");
    QVERIFY(QDir().mkpath(other));
    const QString here = m_dir->path() + QLatin1Char('/');
    // In the new folder a file holds the name, another download the next.
    WriteFile(other + QStringLiteral("/a.avi"), "theirs");
    QVERIFY(m_tasks->AddTask(Hashcode(QStringLiteral("a (2).avi")), other));
    // At the old path lies a file the download did not write.
    Task *task = AddTask(QStringLiteral("a.avi"), Task::Queued);
    WriteFile(here + QStringLiteral("a.avi"), "also theirs");
    task->ChangeDownloadFolder(other);
    QCOMPARE(task->folder(), other);
    QCOMPARE(task->hashcode().fileName, QStringLiteral("a (3).avi"));
    QCOMPARE(task->activeRow->text(Task::NameColumn), QStringLiteral("a (3).avi"));
    QCOMPARE(ReadFile(here + QStringLiteral("a.avi")), QByteArray("also theirs"));
    QCOMPARE(ReadFile(other + QStringLiteral("/a.avi")), QByteArray("theirs"));

    // A download's own file moves with it, to a free name there.
    Task *own = AddTask(QStringLiteral("b.avi"), Task::Paused);
    WriteFile(here + QStringLiteral("b.avi"), "own");
    own->SetOwnFile(OwnFile::IdentityAt(here + QStringLiteral("b.avi")));
    WriteFile(other + QStringLiteral("/b.avi"), "theirs b");
    own->ChangeDownloadFolder(other);
    QCOMPARE(own->LocalPath(), other + QStringLiteral("/b (2).avi"));
    QCOMPARE(ReadFile(own->LocalPath()), QByteArray("own"));
    QVERIFY(!QFileInfo::exists(here + QStringLiteral("b.avi")));
    QCOMPARE(ReadFile(other + QStringLiteral("/b.avi")), QByteArray("theirs b"));

    // Removed from the disk too, a download takes only its own file.
    WriteFile(task->LocalPath(), "theirs again");
    task->Remove(1, true);
    own->Remove(1, true);
    QCOMPARE(ReadFile(task->LocalPath()), QByteArray("theirs again"));
    QVERIFY(!QFileInfo::exists(own->LocalPath()));
}

void QueueTest::loadedRowsFollowTheSort()
{
    // The list was sorted by name when the program ended.
    MyListWidget *list = m_tasks->list(Tasks::DownloadList);
    list->sortItems(Task::NameColumn, Qt::AscendingOrder);
    QList<OldRecord> records;
    for (const auto &saved : QList<QPair<const char *, int>> { { "f015", Task::Paused }, { "q2", Task::Queued },
             { "f014", Task::Paused }, { "f013", Task::Failed }, { "q1", Task::Queued } }) {
        records << OldRecord { Hashcode(QLatin1String(saved.first)), false, m_dir->path(), saved.second, 0, {}, {} };
    }
    WriteFile(QueuePath(), OldQueueFile(4, records));
    m_tasks->Load();
    QCoreApplication::processEvents();
    QStringList names;
    for (const Task *task : list->getAllTasks())
        names << task->hashcode().fileName;
    // Queued rows stay below the others, in the queue's order.
    QCOMPARE(names, QStringList({ "f013", "f014", "f015", "q2", "q1" }));
}

void QueueTest::loadedTasksGroupByTheirSuffix()
{
    // The file's type, which picks the icon of its rows: what follows the
    // last dot of the name's last part, in lower case.
    const QList<QPair<QString, QString>> cases = { { "a.TXT", "txt" }, { "b.tar.gz", "gz" }, { "noext", "" },
        { ".hidden", "hidden" }, { "name.", "" }, { "we.ird/name", "" }, { "we.ird/na.Me", "me" } };
    QList<OldRecord> records;
    for (const auto &name : cases)
        records << OldRecord { Hashcode(name.first), false, m_dir->path(), Task::Queued, 0, {}, {} };
    WriteFile(QueuePath(), OldQueueFile(4, records));

    m_tasks->Load();
    const QList<Task *> tasks = Tasks::instance()->tasks;
    QCOMPARE(tasks.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        QCOMPARE(tasks.at(i)->hashcode().fileName, cases.at(i).first);
        QVERIFY2(Tasks::instance()->tasksBySuffix.value(cases.at(i).second).contains(tasks.at(i)),
            qPrintable(cases.at(i).first));
    }
}

void QueueTest::loadedRowsShowTheIconOfAFileOnDisk_data()
{
    // What stands at the name of one of a hundred queued downloads of one
    // type, in one folder. A folder there (or a link to one) shows in the
    // icon of every row of the type; otherwise the rows show the type's. A
    // name that only looks taken must not hide a folder further on.
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("made");
    QTest::addColumn<bool>("fromDisk");
    QTest::newRow("nothing") << -1 << "" << false;
    QTest::newRow("first task") << 0 << "folder" << true;
    QTest::newRow("late in the group") << 90 << "folder" << true;
    QTest::newRow("other case, then a folder") << 90 << "FOLDER" << true;
    QTest::newRow("link to a folder") << 90 << "link" << true;
    QTest::newRow("link to nothing, then a folder") << 90 << "dangling" << true;
    QTest::newRow("folder cannot be listed") << 90 << "unlisted" << true;
}

void QueueTest::loadedRowsShowTheIconOfAFileOnDisk()
{
    QFETCH(int, at);
    QFETCH(QString, made);
    QFETCH(bool, fromDisk);
    const QString folder = m_dir->path() + QStringLiteral("/downloads");
    QVERIFY(QDir().mkpath(folder));
    QList<OldRecord> records;
    for (int i = 0; i < 100; ++i)
        records << OldRecord { Hashcode(QStringLiteral("f%1.zip").arg(i)), false, folder, Task::Queued, 0, {}, {} };
    WriteFile(QueuePath(), OldQueueFile(4, records));
    const QString name = folder + QStringLiteral("/f%1.zip").arg(at);
    if (made == QLatin1String("folder") || made == QLatin1String("unlisted"))
        QVERIFY(QDir().mkpath(name));
    else if (made == QLatin1String("FOLDER"))
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/F%1.ZIP").arg(at)));
    else if (made == QLatin1String("link"))
        QVERIFY(QDir().mkpath(m_dir->path() + QStringLiteral("/elsewhere"))
            && QFile::link(m_dir->path() + QStringLiteral("/elsewhere"), name));
    else if (made == QLatin1String("dangling"))
        QVERIFY(QFile::link(m_dir->path() + QStringLiteral("/gone"), name));
    if (made == QLatin1String("FOLDER") || made == QLatin1String("dangling"))
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/f95.zip")));
    const QFile::Permissions kept = QFile::permissions(folder);
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, kept); });
    if (made == QLatin1String("unlisted"))
        QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner | QFile::ExeOwner));

    m_tasks->Load();
    Tasks::instance()->FetchIcons();
    const auto image = [](const QIcon &icon) { return icon.pixmap(16).toImage(); };
    const QImage typeImage = image(DesktopTools::instance()->GetFileIcon(QStringLiteral("zip"), false));
    QVERIFY(image(QFileIconProvider().icon(QFileIconProvider::Folder)) != typeImage);
    const QList<Task *> tasks = Tasks::instance()->tasks;
    QCOMPARE(tasks.size(), 100);
    for (const Task *task : tasks) {
        const QIcon icon = task->activeRow->data(Task::NameColumn, Qt::DecorationRole).value<QIcon>();
        QCOMPARE(image(icon) != typeImage, fromDisk);
    }
}

void QueueTest::statusTexts()
{
    Tasks *tasks = Tasks::instance();
    tasks->statusIcons.insert(Task::Queueing, QIcon(QStringLiteral(":/Zevra/queue_icon_hover")));
    Task *task = AddTask(QStringLiteral("s.avi"), Task::Queued);
    task->setTableStatus(Task::Queued, QString());
    QCOMPARE(task->activeRow->text(5), QStringLiteral("Queued"));
    QVERIFY(!task->activeRow->data(5, Qt::DecorationRole).value<QIcon>().isNull());
    task->setTableStatus(Task::Reconnecting, QString());
    QCOMPARE(task->activeRow->text(5), QStringLiteral("Queued"));
    QVERIFY(task->activeRow->data(5, Qt::DecorationRole).value<QIcon>().isNull());
    task->setTableStatus(Task::Awaiting, QStringLiteral("Awaiting 5 s..."));
    QCOMPARE(task->activeRow->text(5), QStringLiteral("Awaiting 5 s..."));
    QVERIFY(!task->activeRow->data(5, Qt::DecorationRole).value<QIcon>().isNull());

    Task *upload = AddTask(QStringLiteral("u.bin"), Task::Done, true);
    QCOMPARE(upload->finishedRow->text(2), QStringLiteral("---"));
    QCOMPARE(upload->finishedRow->text(4), QStringLiteral("---"));
    QCOMPARE(upload->finishedRow->text(5), upload->hashcode().text);
}

void QueueTest::doneActions_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QList<int>>("others"); // statuses of other tasks of the same direction
    QTest::addColumn<QList<int>>("otherWay"); // statuses of tasks of the other direction
    QTest::addColumn<int>("action"); // -1: none
    const int Q = Task::Queued;
    const int P = Task::Paused;
    const int T = Task::Transferring;
    const QVariantMap downloads { { "Shutdown/DownloadShutdownEnabled", true } };
    QTest::newRow("no shutdown") << false << QVariantMap() << QList<int>() << QList<int>() << -1;
    QTest::newRow("last download") << false << downloads << QList<int> { P } << QList<int>() << 1;
    QTest::newRow("another queued") << false << downloads << QList<int> { Q } << QList<int>() << -1;
    QTest::newRow("after one file, action 3")
        << true
        << QVariantMap { { "Shutdown/UploadShutdownEnabled", true }, { "Shutdown/UploadShutdownFiles", 1 },
               { "Shutdown/UploadShutdownAction", 3 } }
        << QList<int> { T } << QList<int>() << 3;
    // With both directions on, the last download waits for the uploads too.
    QTest::newRow("last download, an upload transfers") << false << downloads << QList<int>() << QList<int> { T } << 1;
    QTest::newRow("both directions on, an upload transfers")
        << false
        << QVariantMap { { "Shutdown/DownloadShutdownEnabled", true }, { "Shutdown/UploadShutdownEnabled", true } }
        << QList<int>() << QList<int> { T } << -1;
    QTest::newRow("automatic clean-up") << false << QVariantMap { { "Main/AutoCleanup", true } } << QList<int>()
                                        << QList<int>() << -1;
}

void QueueTest::doneActions()
{
    QFETCH(bool, upload);
    QFETCH(QVariantMap, settings);
    QFETCH(QList<int>, others);
    QFETCH(QList<int>, otherWay);
    QFETCH(int, action);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        Tools::instance()->Settings()->setValue(it.key(), it.value());
    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    if (upload)
        WriteFile(m_dir->path() + QStringLiteral("/100%1.bin"), QByteArray(1000, 'x'));
    Task *task = AddTask(QStringLiteral("100%1.bin"), Task::Done, upload);
    task->status = Task::Done;
    task->PrepareRow(m_tasks->list(upload ? Tasks::UploadList : Tasks::DownloadList), Task::ActiveRow);
    for (int status : others)
        AddTask(QStringLiteral("other.bin"), Task::TaskStatus(status), upload);
    for (int status : otherWay)
        AddTask(QStringLiteral("other.bin"), Task::TaskStatus(status), !upload);

    QSignalSpy messages(tasks, &Tasks::signalMessage);
    QSignalSpy shutdowns(tasks, &Tasks::signalShutdown);
    task->SetElapsedMs(2000);
    task->DoneActions();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(),
        upload ? QStringLiteral("Upload finished") : QStringLiteral("Download finished"));
    QCOMPARE(messages.at(0).at(1).toString(),
        QStringLiteral("File \"100%1.bin\" has been ") + (upload ? "uploaded" : "downloaded"));
    QCOMPARE(shutdowns.size(), action < 0 ? 0 : 1);
    if (action >= 0) {
        QCOMPARE(shutdowns.at(0).at(0).toInt(), action);
        QVERIFY(!Tools::instance()
                     ->Settings()
                     ->value(upload ? "Shutdown/UploadShutdownEnabled" : "Shutdown/DownloadShutdownEnabled")
                     .toBool());
    }
    QCOMPARE(upload ? Global::ProgramState.uploadsDone : Global::ProgramState.downloadsDone, 1);
    QTRY_VERIFY_WITH_TIMEOUT(task->finishedRow, 2000);
    QCOMPARE(task->finishedRow->treeWidget(), m_tasks->list(upload ? Tasks::UploadedList : Tasks::DownloadedList));
    if (settings.value("Main/AutoCleanup").toBool()) {
        // Only the active row goes: the task stays in the queue, done.
        QTRY_VERIFY_WITH_TIMEOUT(!task->activeRow, 2000);
        QCOMPARE(m_tasks->list(upload ? Tasks::UploadList : Tasks::DownloadList)->topLevelItemCount(), 0);
        QVERIFY(tasks->tasks.contains(task));
        QCOMPARE(task->status, Task::Done);
        return;
    }
    QCOMPARE(task->activeRow->text(3), Tools::instance()->ReadableSize(500) + QStringLiteral("/s"));
}

void QueueTest::timeCountsWhatRan_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("pauseAtMs"); // from the first request; 0: no pause
    QTest::addColumn<qint64>("saveAtMs"); // the queue saved while it runs, between samples; 0: never
    const qint64 MiB = 1024 * 1024;
    QTest::newRow("short") << 3 * MiB << qint64(0) << qint64(0);
    QTest::newRow("paused on the way") << 10 * MiB << qint64(4900) << qint64(0);
    QTest::newRow("saved while it runs") << 3 * MiB << qint64(0) << qint64(2500);
    QTest::newRow("saved while it runs again") << 10 * MiB << qint64(4900) << qint64(30000);
}

// A download under a limit of 1000 KB/s, sampled as the window samples:
// every 2 s, whenever that falls in the transfer. Its counted time is the
// time it ran, from the server's taking it to its last byte, without the
// pause; its average is the limit; the finished row shows both, and so
// does the next start of the program. A save while it runs keeps all the
// time it ran until then.
void QueueTest::timeCountsWhatRan()
{
    QFETCH(qint64, size);
    QFETCH(qint64, pauseAtMs);
    QFETCH(qint64, saveAtMs);
    const qint64 rate = 1000 * 1024;
    // A server takes a request this long after it went out.
    const qint64 answerMs = 150;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    m_tasks->Load();
    Task *task = AddTask(QStringLiteral("limited.bin"), Task::Queued, false, size);

    qint64 tickMs = 1300;
    qint64 ranMs = 0;
    double savedMs = -1;
    qint64 ranAtSaveMs = -1;
    // The transfer asked for at `fromMs`, running until `toMs` or its end;
    // returns when it stopped.
    const auto run = [&](qint64 fromMs, qint64 toMs) {
        while (tickMs < fromMs)
            tickMs += 2000; // no sample of a transfer that does not run
        const quint64 resumedAt = task->doneBytes;
        const qint64 takenMs = fromMs + answerMs;
        const qint64 endMs = qMin(toMs, takenMs + (size - qint64(resumedAt)) * 1000 / rate);
        const auto at = [&](qint64 ms) {
            Clock::Set(start.addMSecs(ms));
            task->doneBytes = resumedAt + quint64(qMax<qint64>(ms - takenMs, 0) * rate / 1000);
        };
        at(fromMs);
        task->status = Task::Transferring;
        task->SetActive(true);
        at(takenMs);
        task->StartCountingTime();
        // Saves the queue at `saveAtMs` when that comes before `ms`.
        const auto saveBefore = [&](qint64 ms) {
            if (saveAtMs < takenMs || saveAtMs >= ms || ranAtSaveMs >= 0)
                return;
            at(saveAtMs);
            Tasks::instance()->Save(false);
            Tasks::instance()->WaitForSaves();
            const QueueJournal::Files files = QueueJournal::ReadFiles(QueuePath());
            if (files.damage.isEmpty() && files.queue.records.size() == 1)
                savedMs = files.queue.records.first().elapsedMs;
            ranAtSaveMs = ranMs + saveAtMs - takenMs;
        };
        for (; tickMs < endMs; tickMs += 2000) {
            saveBefore(tickMs);
            at(tickMs);
            task->speed();
        }
        saveBefore(endMs);
        at(endMs);
        task->SetActive(false);
        ranMs += endMs - takenMs;
        return endMs;
    };
    qint64 endMs = 0;
    if (pauseAtMs > 0) {
        run(0, pauseAtMs);
        task->status = Task::Paused;
        endMs = run(pauseAtMs + 24000, std::numeric_limits<qint64>::max());
    } else {
        endMs = run(0, std::numeric_limits<qint64>::max());
    }
    QCOMPARE(qint64(task->doneBytes), size);
    task->status = Task::Done;
    task->DoneActions();
    QTRY_VERIFY_WITH_TIMEOUT(task->finishedRow, 2000);
    Clock::Set(start.addMSecs(endMs + 60000));

    Tools *tools = Tools::instance();
    // None without a finished row: the comparison fails, and the tests go on.
    const auto figures = [tools](Task *finished) {
        const QTreeWidgetItem *row = finished->finishedRow;
        return row ? QStringList { row->text(2), row->text(3) } : QStringList();
    };
    const QStringList shown = figures(task);
    // The clock is held: the count is exact.
    QCOMPARE(task->elapsedMs(), double(ranMs));
    if (saveAtMs > 0)
        QCOMPARE(savedMs, double(ranAtSaveMs));
    QCOMPARE(shown.at(0), tools->ReadableTime(qint64(task->elapsedMs() / 1000)));
    const qint64 average = tools->FromReadableSize(shown.at(1).chopped(2));
    QVERIFY2(qAbs(double(average) / rate - 1) < 0.1, qPrintable(shown.at(1)));

    m_tasks->Restart();
    Tasks *tasks = Tasks::instance();
    QCOMPARE(tasks->tasks.size(), 1);
    QCOMPARE(figures(tasks->tasks.at(0)), shown);
}

void QueueTest::failureOutlivesARestart_data()
{
    QTest::addColumn<int>("tries");
    QTest::addColumn<QString>("status");
    QTest::newRow("failed for good") << int(TransferManager::MaxTries) << "Failed";
    QTest::newRow("waiting for its next try") << 3 << "Reconnecting";
}

// A download that failed, for good or until its next try, tells after a
// restart why it failed, with the failure's icon, and keeps why whole in a
// narrow cell; one waiting for its next try counts down its wait again and
// tries once it has run out.
void QueueTest::failureOutlivesARestart()
{
    QFETCH(int, tries);
    QFETCH(QString, status);
    Tasks *tasks = Tasks::instance();
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    const QIcon failing(picture);
    tasks->statusIcons.insert(Task::Reconnecting, failing);
    m_tasks->Load();
    const QString cause = QStringLiteral("Chosen folder replaced");
    const QString text = cause + QStringLiteral(": /home/jan/dl");
    Task *failed = AddTask(QStringLiteral("failed.bin"), Task::Queued);
    failed->status = Task::Reconnecting;
    failed->ShowFailure(text, cause);
    failed->SetTries(quint8(tries));
    tasks->Save(false);

    m_data->settings()->setValue("Connection/RetryDelays", "1");
    m_tasks->Restart();
    QCOMPARE(StatusesOf(tasks->tasks), QStringList({ status }));
    Task *task = tasks->tasks.at(0);
    const QTreeWidgetItem *row = task->activeRow;
    const QString shown = tries < TransferManager::MaxTries
        ? text + " " + TransferManager::tr("Reconnect in %1").arg(Tools::instance()->ReadableTime(1))
        : text;
    QCOMPARE(row->text(Task::StatusColumn), shown);
    QCOMPARE(row->toolTip(Task::StatusColumn), shown);
    QCOMPARE(row->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString(), cause);
    QCOMPARE(row->data(Task::StatusColumn, Qt::DecorationRole).value<QIcon>().cacheKey(), failing.cacheKey());
    if (tries < TransferManager::MaxTries)
        QTRY_COMPARE_WITH_TIMEOUT(task->tries(), quint8(tries + 1), 5000);
}

void QueueTest::stoppedRowsShowWhatIsLeftAfterARestart_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("status"); // as saved
    QTest::addColumn<QString>("shown"); // the status the row shows after the restart
    QTest::newRow("failed download, no file made") << false << int(Task::Reconnecting) << "Failed";
    QTest::newRow("paused download, no file made") << false << int(Task::Paused) << "Paused";
    QTest::newRow("failed upload") << true << int(Task::Failed) << "Failed";
    QTest::newRow("paused upload") << true << int(Task::Paused) << "Paused";
}

// A row that stopped shows what is left of its file, as it did before the
// restart, whether or not the download made a file.
void QueueTest::stoppedRowsShowWhatIsLeftAfterARestart()
{
    QFETCH(bool, upload);
    QFETCH(int, status);
    QFETCH(QString, shown);
    Tasks *tasks = Tasks::instance();
    m_tasks->Load();
    const qint64 size = 5000;
    if (upload)
        WriteFile(m_dir->path() + QStringLiteral("/stopped.bin"), QByteArray(size, 'x'));
    Task *task = AddTask(QStringLiteral("stopped.bin"), Task::TaskStatus(status), upload, size);
    task->SetTries(quint8(TransferManager::MaxTries));
    tasks->Save(false);

    m_tasks->Restart();
    QCOMPARE(StatusesOf(tasks->tasks), QStringList({ shown }));
    QCOMPARE(tasks->tasks.at(0)->activeRow->text(Task::RemainingColumn), Tools::instance()->ReadableSize(size));
}

void QueueTest::failureReadsInTheLanguageInUse_data()
{
    QTest::addColumn<int>("code"); // AbstractProvider::Error
    QTest::addColumn<QString>("cause"); // as the program or the system words it
    QTest::addColumn<bool>("ownWords"); // a text of the program's, else the system's
    QTest::addColumn<bool>("local"); // a local fault, with its folder
    QTest::addColumn<bool>("known"); // the queue keeps what it was, else only its words
    const int local = AbstractProvider::LocalOpenError;
    QTest::newRow("read-only folder") << local << "Read-only file system" << false << true << true;
    QTest::newRow("full disk") << int(AbstractProvider::TransferError) << "the disk is full" << true << true << true;
    QTest::newRow("file not found") << int(AbstractProvider::FileNotFound) << "" << false << false << true;
    QTest::newRow("connection closed") << int(AbstractProvider::ConnectionError)
                                       << "The remote host closed the connection" << false << false << true;
    QTest::newRow("server closed") << int(AbstractProvider::ConnectionError) << "the server closed the connection"
                                   << true << false << true;
    QTest::newRow("folder replaced") << local << "Chosen folder replaced" << true << true << true;
    QTest::newRow("words only, as an older file")
        << int(AbstractProvider::TransferError) << "the disk is full" << true << true << false;
}

// A download that failed in English, with its failure kept in the queue,
// tells it in Polish after a start in Polish, cause and all; a failure the
// queue holds only in words shows those words.
void QueueTest::failureReadsInTheLanguageInUse()
{
    QFETCH(int, code);
    QFETCH(QString, cause);
    QFETCH(bool, ownWords);
    QFETCH(bool, local);
    QFETCH(bool, known);
    const bool replaced = cause == QLatin1String("Chosen folder replaced");
    const QString folder = QStringLiteral("/home/jan/dl");
    const auto tr = [](const char *context, const QString &text) {
        return QCoreApplication::translate(context, text.toUtf8().constData());
    };
    // The failure's words in the language in use, as the transfer words them.
    const auto words = [&] {
        const QString why = ownWords ? tr("ZFSProvider", cause) : cause;
        if (replaced)
            return QStringList { why + QStringLiteral(": ") + folder, why };
        const QString detail = local ? tr("ZFSProvider", QStringLiteral("%1, folder %2")).arg(why, folder) : why;
        const QString text = TransferManager::ErrorText(AbstractProvider::Error(code), detail);
        return QStringList { text, why.isEmpty() ? text : why };
    };

    m_tasks->Load();
    Task *failed = AddTask(QStringLiteral("failed.bin"), Task::Queued);
    failed->SetTries(quint8(TransferManager::MaxTries));
    failed->status = Task::Transferring;
    AbstractProvider *provider = failed->Transfer().provider;
    const QString why = ownWords ? provider->Said(cause.toUtf8().constData()) : cause;
    if (replaced) {
        provider->errorCause = why;
        provider->errorFolder = folder;
        provider->errorText = why + QStringLiteral(": ") + folder;
    } else if (local) {
        provider->errorCause = why;
        provider->errorFolder = folder;
        provider->errorDetail = tr("ZFSProvider", QStringLiteral("%1, folder %2")).arg(why, folder);
    } else {
        provider->errorDetail = why;
    }
    failed->Transfer().handleError(AbstractProvider::Error(code));
    const QStringList english = words();
    QCOMPARE(failed->activeRow->text(Task::StatusColumn), english.at(0));
    if (!known)
        failed->SetFailureReason(TransferFailure());
    Tasks::instance()->Save(false);

    const SpokenLanguage polish(QLocale::Polish);
    m_tasks->Restart();
    const QStringList shown = known ? words() : english;
    if (known)
        QVERIFY(shown.at(0) != english.at(0));
    const QTreeWidgetItem *row = Tasks::instance()->tasks.at(0)->activeRow;
    QCOMPARE(row->text(Task::StatusColumn), shown.at(0));
    QCOMPARE(row->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString(), shown.at(1));
}

void QueueTest::failureOfAnUnknownErrorShowsItsWords_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("past the known errors") << 99;
    QTest::newRow("below them") << -5;
}

// A failure whose error this program does not know (a newer or an edited
// queue file) shows the words the queue kept.
void QueueTest::failureOfAnUnknownErrorShowsItsWords()
{
    QFETCH(int, code);
    QueueFile::Record record;
    record.hashcode = Hashcode(QStringLiteral("failed.bin"));
    record.folder = m_dir->path();
    record.status = Task::Failed;
    record.failure = QStringLiteral("Disk on fire (sector 7).");
    record.failureCause = QStringLiteral("sector 7");
    record.failureShape = TransferFailure::General;
    record.failureCode = code;
    record.failureSource = QStringLiteral("sector 7");
    WriteFile(QueuePath(), QueueFile::Write({ record }));

    m_tasks->Load();
    QCOMPARE(Tasks::instance()->tasks.size(), 1);
    const QTreeWidgetItem *row = Tasks::instance()->tasks.at(0)->activeRow;
    QCOMPARE(row->text(Task::StatusColumn), record.failure);
    QCOMPARE(row->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString(), record.failureCause);
}

QTEST_MAIN(QueueTest)
#include "tst_queue.moc"
