// The queue file as saves write it on their own thread: what is written is
// the queue as it was at the newest save, each task's record made anew
// whenever anything it holds has changed, the end of the program waits for
// the last write, and a write that fails says why.
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/ProgramState.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>

using Change = std::function<void(Task *)>;
Q_DECLARE_METATYPE(Change)

// The warnings logged while it lives.
class Warnings
{
public:
    Warnings()
    {
        lines.clear();
        previous = qInstallMessageHandler(&Warnings::Record);
    }
    ~Warnings() { qInstallMessageHandler(previous); }
    Q_DISABLE_COPY(Warnings)

    static QStringList lines;

private:
    static void Record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg)
            lines.append(text);
        previous(type, context, text);
    }
    static QtMessageHandler previous;
};
QStringList Warnings::lines;
QtMessageHandler Warnings::previous = nullptr;

class QueueSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newestSaveIsWritten();
    void changedTasksAreWrittenAnew_data();
    void changedTasksAreWrittenAnew();
    void recordsFollowTheCollection();
    void onlyTasksOfTheCollectionLeave();
    void joiningTaskTakesItsRowsPlace();
    void endOfProgramWaitsForTheWrite();
    void failedWriteSaysWhy_data();
    void failedWriteSaysWhy();

private:
    QString QueuePath() const { return Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")); }
    // `count` queued downloads, added in one batch.
    void AddTasks(int count);
    // The queue file as a whole write of the queue as it is now would make it.
    static QByteArray WholeQueue();

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TaskLists> m_tasks;
};

void QueueSaveTest::init()
{
    m_data.reset(new TestDataFolder);
    m_dir.reset(new QTemporaryDir);
    ResetProgramState();
    m_tasks = std::make_unique<TaskLists>();
    m_tasks->Load();
}

void QueueSaveTest::cleanup()
{
    m_tasks.reset();
    m_dir.reset();
    m_data.reset();
}

void QueueSaveTest::AddTasks(int count)
{
    const Tasks::Batch batch;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("file %1.avi").arg(Tasks::instance()->tasks.size());
        QVERIFY(m_tasks->AddTask(HashcodeMaker::ForFile(name, 1000 + i, 1).Text(), m_dir->path()));
    }
}

QByteArray QueueSaveTest::WholeQueue()
{
    QList<QueueFile::Record> records;
    for (const Task *task : qAsConst(Tasks::instance()->tasks))
        records.append(Tasks::RecordOf(task));
    return QueueFile::Write(records);
}

void QueueSaveTest::newestSaveIsWritten()
{
    // Saves that follow each other faster than the file is written: what
    // ends in the file is the queue of the last one, whole.
    AddTasks(1000);
    QList<Task *> &tasks = Tasks::instance()->tasks;
    for (int i = 0; i < 60; ++i) {
        Task *task = tasks.at((i * 37) % tasks.size());
        task->status = i % 2 ? Task::Paused : Task::Failed;
        task->SetElapsedMs(task->elapsedMs() + 10);
        task->SetTries(quint8(i));
        Tasks::instance()->Save(false);
    }
    QVERIFY(Tasks::instance()->WaitForSaves());
    const QByteArray written = ReadQueue(QueuePath());
    QCOMPARE(written, WholeQueue());
    QList<QueueFile::Record> records;
    QCOMPARE(QueueFile::Read(written, &records), QueueFile::Outcome::Complete);
    QCOMPARE(records.size(), 1000);
    // The last change, to the task at 59 * 37 % 1000.
    QCOMPARE(records.at(183).tries, quint8(59));
    QCOMPARE(records.at(183).status, qint32(Task::Paused));
}

void QueueSaveTest::changedTasksAreWrittenAnew_data()
{
    QTest::addColumn<Change>("change");
    // Each row changes one thing the task's record holds, after the task
    // was written once. The task failed before, so that its record holds
    // its failure.
    QTest::newRow("status") << Change([](Task *t) { t->status = Task::Paused; });
    QTest::newRow("folder") << Change([](Task *t) { t->SetFolder(t->folder() + QStringLiteral("/elsewhere")); });
    QTest::newRow("time spent") << Change([](Task *t) { t->SetElapsedMs(t->elapsedMs() + 0.5); });
    QTest::newRow("deletion key") << Change([](Task *t) { t->SetDeleteKey(QStringLiteral("key-2")); });
    QTest::newRow("failure") << Change(
        [](Task *t) { t->SetFailure(QStringLiteral("Refused: now"), t->failureCause()); });
    QTest::newRow("failure's cause") << Change([](Task *t) { t->SetFailure(t->failure(), QStringLiteral("Refused")); });
    QTest::newRow("what the failure was") << Change([](Task *t) {
        TransferFailure reason = t->failureReason();
        reason.code += 1;
        t->SetFailureReason(reason);
    });
    QTest::newRow("date") << Change([](Task *t) { t->SetDate(t->date().addMSecs(1)); });
    QTest::newRow("date's kind of time") << Change([](Task *t) { t->SetDate(t->date().toUTC()); });
    QTest::newRow("no date") << Change([](Task *t) { t->SetDate(QDateTime()); });
    QTest::newRow("tries") << Change([](Task *t) { t->SetTries(t->tries() + 1); });
    QTest::newRow("own file") << Change([](Task *t) {
        FileIdentity file = t->ownFile();
        file.birthNs += 1;
        t->SetOwnFile(file);
    });
    QTest::newRow("chosen folder") << Change([](Task *t) {
        FileIdentity folder = t->chosenFolder();
        folder.inode += 1;
        t->SetChosenFolder(folder);
    });
    QTest::newRow("what a move leaves") << Change([](Task *t) {
        t->SetMoveLeftovers({ { t->LocalPath() + QStringLiteral(".moving"), FileIdentity() } });
    });
    QTest::newRow("direction") << Change([](Task *t) { t->SetUpload(true); });
    QTest::newRow("hashcode") << Change(
        [](Task *t) { QVERIFY(t->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("other.avi"), 1000, 1).Text())); });
    QTest::newRow("same text, made anew")
        << Change([](Task *t) { t->SetDeleteKey(QString::fromUtf16(t->deleteKey().utf16(), t->deleteKey().size())); });
}

void QueueSaveTest::changedTasksAreWrittenAnew()
{
    QFETCH(Change, change);
    AddTasks(3);
    Task *task = Tasks::instance()->tasks.at(1);
    task->status = Task::Failed;
    task->SetFailure(QStringLiteral("Timed out: no answer"), task->failureCause());
    task->SetFailure(task->failure(), QStringLiteral("Timed out"));
    task->SetDeleteKey(QStringLiteral("key-1"));
    task->SetDate(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 8)));
    task->SetTries(2);
    task->SetOwnFile({ 2049, 77, 1000 });
    task->SetChosenFolder({ 2049, 12, 2000 });
    Tasks::instance()->Save(false);
    QVERIFY(Tasks::instance()->WaitForSaves());
    const QByteArray before = ReadQueue(QueuePath());
    QCOMPARE(before, WholeQueue());

    // Told by the field's setter, as every change of a record's field is.
    change(task);
    Tasks::instance()->Save(false);
    QVERIFY(Tasks::instance()->WaitForSaves());
    QCOMPARE(ReadQueue(QueuePath()), WholeQueue());
    // A text made anew with the same characters is written alike.
    QCOMPARE(ReadQueue(QueuePath()) == before, QByteArray(QTest::currentDataTag()) == "same text, made anew");
}

void QueueSaveTest::recordsFollowTheCollection()
{
    // Between saves tasks change, leave and join: each change lands in the
    // place of its task's record, whichever of them moved.
    AddTasks(6);
    Tasks *queue = Tasks::instance();
    QList<Task *> &tasks = queue->tasks;
    queue->Save(false);
    tasks.at(4)->status = Task::Paused;
    queue->Save(false);
    queue->RemoveFromList(tasks.at(1), false);
    tasks.at(3)->status = Task::Failed;
    queue->Save(false);
    AddTasks(2);
    tasks.at(0)->status = Task::Paused;
    tasks.at(6)->status = Task::Paused;
    queue->Save(false);
    QVERIFY(queue->WaitForSaves());
    QCOMPARE(ReadQueue(QueuePath()), WholeQueue());
    QList<QueueFile::Record> records;
    QCOMPARE(QueueFile::Read(ReadQueue(QueuePath()), &records), QueueFile::Outcome::Complete);
    QCOMPARE(records.size(), 7);
    const QVector<qint32> statuses { Task::Paused, Task::Queued, Task::Queued, Task::Failed, Task::Queued, Task::Queued,
        Task::Paused };
    for (int i = 0; i < records.size(); ++i)
        QCOMPARE(records.at(i).status, statuses.at(i));
}

void QueueSaveTest::onlyTasksOfTheCollectionLeave()
{
    // Three tasks without rows are told changed: one of the collection,
    // which leaves it; one removed before its row went, and one never
    // added, which are not told to leave again or at all.
    AddTasks(3);
    Tasks *queue = Tasks::instance();
    QList<Task *> &tasks = queue->tasks;
    Task *rowless = tasks.at(0);
    Task *removed = tasks.at(1);
    queue->RemoveFromList(removed, true);
    auto *outsider = new Task(m_tasks->owner());
    outsider->RecordChanged();
    QSignalSpy left(queue, &Tasks::taskLeft);
    removed->DeleteWholeRow(Task::ActiveRow, false);
    rowless->DeleteWholeRow(Task::ActiveRow, false);
    queue->Save(false);
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).value<Task *>(), rowless);
    QCOMPARE(tasks.size(), 1);
    QVERIFY(queue->WaitForSaves());
    QCOMPARE(ReadQueue(QueuePath()), WholeQueue());
    delete removed;
}

void QueueSaveTest::joiningTaskTakesItsRowsPlace()
{
    // Rows that have not moved since the last save, and a paused task whose
    // row is above the queued ones put back in the queue: it is written
    // first among them.
    AddTasks(3);
    QList<Task *> &tasks = Tasks::instance()->tasks;
    Task *a = tasks.at(0);
    Task *paused = tasks.at(1);
    Task *b = tasks.at(2);
    paused->status = Task::Paused;
    MyListWidget *list = m_tasks->list(Tasks::DownloadList);
    list->insertTopLevelItem(0, list->takeTopLevelItem(list->indexOfTopLevelItem(paused->activeRow)));
    list->addTopLevelItem(list->takeTopLevelItem(list->indexOfTopLevelItem(a->activeRow)));
    Tasks::instance()->Save(false);
    QCOMPARE(tasks, (QList<Task *> { b, paused, a }));

    paused->status = Task::Queued;
    Tasks::instance()->Save(false);
    QCOMPARE(tasks, (QList<Task *> { paused, b, a }));
    QVERIFY(Tasks::instance()->WaitForSaves());
    QCOMPARE(ReadQueue(QueuePath()), WholeQueue());
}

void QueueSaveTest::endOfProgramWaitsForTheWrite()
{
    // A queue that takes a while to write, saved, then changed and saved as
    // the program ends: the file holds the change when the save returns.
    AddTasks(1500);
    Tasks::instance()->Save(false);
    Task *task = Tasks::instance()->tasks.at(1234);
    task->status = Task::Paused;
    task->SetElapsedMs(4321);
    Tasks::instance()->Save(true);
    const QByteArray written = ReadQueue(QueuePath());
    QCOMPARE(written, WholeQueue());
}

void QueueSaveTest::failedWriteSaysWhy_data()
{
    QTest::addColumn<bool>("waited");
    QTest::newRow("the program waits for the write") << true;
    QTest::newRow("the program goes on") << false;
}

void QueueSaveTest::failedWriteSaysWhy()
{
    QFETCH(bool, waited);
    AddTasks(2);
    Tasks::instance()->Save(false);
    QVERIFY(Tasks::instance()->WaitForSaves());
    // A folder in the journal's place: the change cannot be written there.
    const QString journal = QueueJournal::PathBeside(QueuePath());
    QFile::remove(journal);
    QVERIFY(QDir().mkpath(journal));
    const Warnings warnings;
    Tasks::instance()->tasks.first()->SetElapsedMs(1);
    Tasks::instance()->Save(false);
    // The wait tells that the queue did not reach the disk.
    if (waited)
        QVERIFY(!Tasks::instance()->WaitForSaves());
    else
        QTRY_COMPARE_WITH_TIMEOUT(Warnings::lines.size(), 1, 10000);
    QVERIFY(Tasks::instance()->WaitForSaves());
    QCOMPARE(Warnings::lines.size(), 1);
    const QRegularExpression said(
        QStringLiteral("^Cannot save the queue to \"%1\" : \".+\"$").arg(QRegularExpression::escape(QueuePath())));
    QVERIFY2(said.match(Warnings::lines.first()).hasMatch(), qPrintable(Warnings::lines.first()));
    QVERIFY(QFileInfo(journal).isDir());
}

QTEST_MAIN(QueueSaveTest)
#include "tst_queuesave.moc"
