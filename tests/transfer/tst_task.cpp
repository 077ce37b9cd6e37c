// Tasks: starting, the pause kinds per status, queueing, removal, folder
// changes, file paths kept inside the folder, and speed sampling.
#include "core/Clock.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/TaskMetaTypes.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/OwnFile.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <memory>

namespace {
// Column indexes in a task's row: speed at 3, status text at 5.
const int SpeedColumn = 3;
const int StatusColumn = 5;

// Runs pending deleteLater deletions at once, so a QPointer to a freed task reads null right away.
void DeliverDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TaskTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pauseMatrix_data();
    void pauseMatrix();
    void stopOfIdleTransferCompletes();
    void stopHandlerRunsOnce();
    void reconnectStartsOnce();
    void countdownHoldsPauseInLastSecond();
    void countdownShowsSecondsLeftRoundedUp_data();
    void countdownShowsSecondsLeftRoundedUp();
    void start_data();
    void start();
    void queue_data();
    void queue();
    void remove_data();
    void remove();
    void removeKeepsFilesOutsideFolder();
    void removeFromDiskTakesOnlyItsOwnFile_data();
    void removeFromDiskTakesOnlyItsOwnFile();
    void changeFolder_data();
    void changeFolder();
    void localPathStaysInFolder_data();
    void localPathStaysInFolder();
    void speed_data();
    void speed();
    void averageSpeed_data();
    void averageSpeed();
    void firstSpeedAfterAResume_data();
    void firstSpeedAfterAResume();
    void stoppedRowShowsNoEstimate_data();
    void stoppedRowShowsNoEstimate();

private:
    Task *MakeTask(Task::TaskStatus status, bool withRow = true, const QString &fileName = QStringLiteral("movie.avi"));

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QObject> m_owner;
    std::unique_ptr<MyListWidget> m_list;
    std::unique_ptr<MyListWidget> m_finished;
};

void TaskTest::initTestCase()
{
    RegisterTaskMetaTypes();
}

void TaskTest::init()
{
    m_data.reset(new TestDataFolder);
    m_dir.reset(new QTemporaryDir);
    // Each test gets a fresh temporary folder with "from", where tasks start, and "to", the target
    // of folder moves.
    QDir(m_dir->path()).mkpath(QStringLiteral("from"));
    QDir(m_dir->path()).mkpath(QStringLiteral("to"));
    // Parent of every task MakeTask makes. Resetting it frees them all.
    m_owner.reset(new QObject);
    m_list.reset(new MyListWidget);
    m_finished.reset(new MyListWidget);
    ResetProgramState();
}

void TaskTest::cleanup()
{
    // Tasks go first, with their owner, and their deferred deletions run before the lists that
    // hold their rows are destroyed. The collection still holds pointers to the freed tasks, so it
    // is cleared next.
    m_owner.reset();
    DeliverDeletions();
    m_list.reset();
    m_finished.reset();
    Tasks::instance()->tasks.clear();
    m_dir.reset();
    m_data.reset();
}

// Every task names a 1000-byte file on server 1, lies in "from" and is added to the Tasks
// collection. Its status is set directly, without going through Start or Pause.
Task *TaskTest::MakeTask(Task::TaskStatus status, bool withRow, const QString &fileName)
{
    Task *task = new Task(m_owner.get());
    task->SetHashcode(HashcodeMaker::ForFile(fileName, 1000, 1).Text());
    task->SetFolder(m_dir->path() + QStringLiteral("/from"));
    task->status = status;
    if (withRow)
        task->PrepareRow(m_list.get(), Task::ActiveRow);
    Tasks::instance()->tasks.append(task);
    return task;
}

void TaskTest::pauseMatrix_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<int>("type");
    QTest::addColumn<Task::TaskStatus>("after");
    QTest::addColumn<bool>("acts");

    // Statuses a pause acts on. Every pause kind leaves the idle ones as they are.
    const Task::TaskStatus acting[] = { Task::Transferring, Task::Queued, Task::Reconnecting, Task::Awaiting };
    const Task::TaskStatus idle[]
        = { Task::Paused, Task::Done, Task::Starting, Task::Failed, Task::Removed, Task::Connecting };
    // Each pause kind with the status it leads to. Only a reconnect pause goes to Reconnecting.
    const struct
    {
        const char *name;
        Task::PauseType type;
        Task::TaskStatus result;
    } kinds[] = { { "immediate", Task::PauseImmediate, Task::Paused },
        { "graceful", Task::PauseGraceful, Task::Paused }, { "reconnect", Task::PauseReconnect, Task::Reconnecting } };
    for (const auto &kind : kinds) {
        for (Task::TaskStatus status : acting)
            QTest::addRow("%s %d", kind.name, int(status)) << status << int(kind.type) << kind.result << true;
        for (Task::TaskStatus status : idle)
            QTest::addRow("%s %d", kind.name, int(status)) << status << int(kind.type) << status << false;
    }
}

void TaskTest::pauseMatrix()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(int, type);
    QFETCH(Task::TaskStatus, after);
    QFETCH(bool, acts);

    Task *task = MakeTask(status);
    // Three tries, so that a graceful pause can be seen to reset them to 0.
    task->SetTries(3);
    // Seeded texts show which pause kinds rewrite the status and speed columns.
    task->activeRow->setText(StatusColumn, QStringLiteral("earlier text"));
    task->activeRow->setText(SpeedColumn, QStringLiteral("5 KB/s"));
    task->Pause(Task::PauseType(type));

    // A graceful pause of an acting task changes status, tries and speed within the call, before
    // any event runs.
    if (acts && type == Task::PauseGraceful) {
        // The stop has been handled: the status changed with it, before
        // anything saved the queue.
        QCOMPARE(task->status, after);
        QCOMPARE(task->tries(), quint8(0));
        // A row that does not run shows no speed at all.
        QCOMPARE(task->activeRow->text(SpeedColumn), QString());
    }
    // Lets queued handling of the pause finish before the status is read again.
    QCoreApplication::processEvents();
    QCOMPARE(task->status, after);

    QString text = task->activeRow->text(StatusColumn);
    // An immediate pause and any pause of an idle task keep the old status text. A graceful pause
    // writes "Paused". A reconnect pause starts a countdown.
    if (!acts || type == Task::PauseImmediate)
        QCOMPARE(text, QStringLiteral("earlier text"));
    else if (type == Task::PauseGraceful)
        QCOMPARE(text, QStringLiteral("Paused"));
    else
        QVERIFY2(text.startsWith(QStringLiteral("Connection lost... Reconnect in ")), qPrintable(text));
}

void TaskTest::stopOfIdleTransferCompletes()
{
    // A running transfer that moves nothing would never notice the stop.
    m_data->settings()->setValue("Connection/StopGrace", 100);
    Task *task = MakeTask(Task::Paused);
    task->Start();
    QCOMPARE(task->status, Task::Transferring);
    QCOMPARE(task->activeRow->text(StatusColumn), QStringLiteral("Connecting..."));

    task->Pause();
    QTRY_COMPARE_WITH_TIMEOUT(task->status, Task::Paused, 5000);
    QCOMPARE(task->activeRow->text(StatusColumn), QStringLiteral("Paused"));

    task->Start();
    // Removal while the transfer runs shows "Deleting..." first. The task is freed later, not
    // inside Remove.
    task->Remove();
    QCOMPARE(task->activeRow->text(StatusColumn), QStringLiteral("Deleting..."));
    // Freed once it has left the collection.
    const QPointer<Task> removed = task;
    QTRY_VERIFY_WITH_TIMEOUT(!removed, 5000);
}

void TaskTest::stopHandlerRunsOnce()
{
    Task *task = MakeTask(Task::Paused);
    // A finished row as well, so 864 can check that Remove(0) leaves it in place.
    task->PrepareRow(m_finished.get(), Task::FinishedRow);
    task->Queue();
    QCOMPARE(task->status, Task::Queued);

    // It runs and finishes; clearing its active row stops the transfer once
    // more, which must not queue it again.
    task->status = Task::Done;
    // Type 0 on a Done task removes the active row only. The task stays in the collection, as
    // remove_data's "row of finished task" row also shows.
    task->Remove(0);
    QCoreApplication::processEvents();
    QCOMPARE(task->status, Task::Done);
    QVERIFY(Tasks::instance()->tasks.contains(task));
    QCOMPARE(m_finished->topLevelItemCount(), 1);
}

void TaskTest::reconnectStartsOnce()
{
    Task *task = MakeTask(Task::Transferring);
    task->Pause(Task::PauseReconnect);
    QCOMPARE(task->status, Task::Reconnecting);

    // The manager is kept, so its delayFinished can be emitted again after the immediate pause.
    TransferManager *manager = task->transfer;
    // The countdown's end restarts the task once, showing "Connecting...".
    emit manager->delayFinished();
    QCOMPARE(task->status, Task::Transferring);
    QCOMPARE(task->activeRow->text(StatusColumn), QStringLiteral("Connecting..."));

    task->Pause(Task::PauseImmediate);
    // After an immediate pause, a late delayFinished must not start the task again.
    emit manager->delayFinished();
    QCOMPARE(task->status, Task::Paused);
}

void TaskTest::countdownHoldsPauseInLastSecond()
{
    // The clock stands still between the steps, so no second boundary is
    // crossed unless the test moves it; ticks come every 20 ms.
    m_data->settings()->setValue(QStringLiteral("Connection/CountdownTick"), 20);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    // Clock::Set holds the program's clock at a given time until the test moves it.
    Clock::Set(start);
    Task *task = MakeTask(Task::Reconnecting);
    QSignalSpy finished(&task->Transfer(), &TransferManager::delayFinished);

    // A one-second countdown shows "1s" and is paused right then; the ticks
    // after its second has run out must not fire.
    QStringList shown;
    // Records every status text shown, and pauses the task the first time the row changes while it
    // is Reconnecting.
    const QMetaObject::Connection pauser
        = QObject::connect(m_list->model(), &QAbstractItemModel::dataChanged, task, [task, &shown] {
              shown.append(task->activeRow->text(StatusColumn));
              if (task->status == Task::Reconnecting)
                  task->Pause(Task::PauseImmediate);
          });
    // The first text, "Wait 1s", is shown within this call, so the pause has already happened when
    // it returns.
    task->transfer->Countdown(1, Task::Reconnecting, [] { return QStringLiteral("Wait %1"); });
    QCOMPARE(task->status, Task::Paused);
    QVERIFY2(shown.contains(QStringLiteral("Wait 1s")), qPrintable(shown.join(QLatin1Char('|'))));
    // The countdown's second is over, yet the paused countdown must not fire.
    Clock::Set(start.addSecs(1));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);

    // Left alone, a countdown runs out once its second has passed, and not
    // before, not even with a millisecond of it left. The pause freed the
    // manager that counted: the task makes another.
    QObject::disconnect(pauser);
    task->status = Task::Reconnecting;
    // Transfer() gives the task's current manager, made anew after the pause freed the old one.
    QSignalSpy ranOut(&task->Transfer(), &TransferManager::delayFinished);
    // This countdown starts at the clock's current time, start + 1 s.
    task->transfer->Countdown(1, Task::Reconnecting, [] { return QStringLiteral("Wait %1"); });
    // 1 ms after it began, 999 ms are left, so it must not end.
    Clock::Set(start.addSecs(1).addMSecs(1));
    QTest::qWait(200);
    QCOMPARE(ranOut.count(), 0);
    // A full second after it began, it ends once.
    Clock::Set(start.addSecs(2));
    QTRY_COMPARE_WITH_TIMEOUT(ranOut.count(), 1, 3000);
}

void TaskTest::countdownShowsSecondsLeftRoundedUp_data()
{
    // Milliseconds left in a 5 s countdown. The text shows the seconds left rounded up: 1001 shows
    // 2s, 400 shows 1s, and 1 shows 1s.
    QTest::addColumn<int>("leftMs");
    QTest::addColumn<QString>("shown");

    QTest::newRow("two seconds") << 2000 << "Wait 2s";
    QTest::newRow("a millisecond over one second") << 1001 << "Wait 2s";
    QTest::newRow("one second") << 1000 << "Wait 1s";
    // The last second still waits: it never reads "0s".
    QTest::newRow("within the last second") << 400 << "Wait 1s";
    QTest::newRow("the last millisecond") << 1 << "Wait 1s";
}

void TaskTest::countdownShowsSecondsLeftRoundedUp()
{
    // The clock is held, so each tick shows the same time left.
    QFETCH(int, leftMs);
    QFETCH(QString, shown);
    m_data->settings()->setValue(QStringLiteral("Connection/CountdownTick"), 20);
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    Clock::Set(start);
    Task *task = MakeTask(Task::Reconnecting);
    task->Transfer().Countdown(5, Task::Reconnecting, [] { return QStringLiteral("Wait %1"); });
    QCOMPARE(task->activeRow->text(StatusColumn), QStringLiteral("Wait 5s"));
    // For example, a leftMs of 400 sets the clock to start + 4600 ms, which leaves 400 ms of the 5
    // s.
    Clock::Set(start.addMSecs(5000 - leftMs));
    // QTRY waits for the next tick to rewrite the text.
    QTRY_COMPARE(task->activeRow->text(StatusColumn), shown);
}

void TaskTest::start_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<bool>("starts");

    // Start moves these five statuses to Transferring. The other four are left as they are.
    QTest::newRow("queued") << Task::Queued << true;
    QTest::newRow("paused") << Task::Paused << true;
    QTest::newRow("starting") << Task::Starting << true;
    QTest::newRow("failed") << Task::Failed << true;
    QTest::newRow("reconnecting") << Task::Reconnecting << true;
    QTest::newRow("transferring") << Task::Transferring << false;
    QTest::newRow("awaiting") << Task::Awaiting << false;
    QTest::newRow("done") << Task::Done << false;
    QTest::newRow("removed") << Task::Removed << false;
}

void TaskTest::start()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(bool, starts);

    Task *task = MakeTask(status);
    task->Start();
    QCOMPARE(task->status, starts ? Task::Transferring : status);
    // A task that does not start keeps its empty status text.
    QCOMPARE(task->activeRow->text(StatusColumn), starts ? QStringLiteral("Connecting...") : QString());
}

void TaskTest::queue_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<bool>("queues");

    // Queue acts on Paused, Failed and Reconnecting tasks that have a row. A task without a row is
    // not queued.
    QTest::newRow("paused") << Task::Paused << true << true;
    QTest::newRow("failed") << Task::Failed << true << true;
    QTest::newRow("reconnecting") << Task::Reconnecting << true << true;
    QTest::newRow("done") << Task::Done << true << false;
    QTest::newRow("queued") << Task::Queued << true << false;
    QTest::newRow("no row") << Task::Paused << false << false;
}

void TaskTest::queue()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(bool, withRow);
    QFETCH(bool, queues);

    Task *task = MakeTask(status, withRow);
    task->Queue();
    QCOMPARE(task->status, queues ? Task::Queued : status);
    if (withRow)
        QCOMPARE(task->activeRow->text(StatusColumn), queues ? QStringLiteral("Queued") : QString());
}

void TaskTest::remove_data()
{
    // type is the kind of removal passed to Remove. The rows show what each value does to rows,
    // collection, memory and file.
    QTest::addColumn<int>("type");
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("fromDisk");
    QTest::addColumn<bool>("activeRowGone");
    QTest::addColumn<bool>("finishedRowGone");
    QTest::addColumn<bool>("inCollection");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("fileKept");

    // A removed task is freed once its rows have gone.
    QTest::newRow("unfinished, file too")
        << 1 << Task::Transferring << false << true << true << true << false << true << false;
    QTest::newRow("unfinished, keep file")
        << 1 << Task::Paused << false << false << true << true << false << true << true;
    QTest::newRow("1 on done") << 1 << Task::Done << false << true << false << false << true << false << true;
    QTest::newRow("row of finished task") << 0 << Task::Done << false << true << true << false << true << false << true;
    QTest::newRow("row of unfinished task")
        << 0 << Task::Paused << false << true << true << false << false << true << true;
    QTest::newRow("finished task") << 2 << Task::Done << false << true << true << true << false << true << true;
    QTest::newRow("unknown type") << 3 << Task::Paused << false << true << false << false << true << false << true;
    // An upload that has sent data is also deleted on its server, unawaited.
    QTest::newRow("unfinished upload") << 1 << Task::Paused << true << false << true << true << false << true << true;
}

void TaskTest::remove()
{
    QFETCH(int, type);
    QFETCH(Task::TaskStatus, status);
    QFETCH(bool, upload);
    QFETCH(bool, fromDisk);
    QFETCH(bool, activeRowGone);
    QFETCH(bool, finishedRowGone);
    QFETCH(bool, inCollection);
    QFETCH(bool, deleted);
    QFETCH(bool, fileKept);

    QPointer<Task> task = MakeTask(status);
    task->SetUpload(upload);
    // Some time already counted, as a transfer that had run would have.
    task->SetElapsedMs(1500);
    task->PrepareRow(m_finished.get(), Task::FinishedRow);
    // The file as the download made it.
    WriteFile(task->LocalPath());
    // The identity of the file just written, so removal from disk can tell it apart from anything
    // else at that path.
    task->SetOwnFile(OwnFile::IdentityAt(task->LocalPath()));

    task->Remove(type, fromDisk);
    QCoreApplication::processEvents();
    // Removal may free the task with deleteLater, so deferred deletions run before the QPointer is
    // checked.
    DeliverDeletions();

    QCOMPARE(task.isNull(), deleted);
    QCOMPARE(Tasks::instance()->tasks.contains(task.data()), inCollection);
    QCOMPARE(m_list->topLevelItemCount(), activeRowGone ? 0 : 1);
    QCOMPARE(m_finished->topLevelItemCount(), finishedRowGone ? 0 : 1);
    QCOMPARE(QFile::exists(m_dir->path() + QStringLiteral("/from/movie.avi")), fileKept);
    // A task taken out of the collection but not freed must show Removed.
    if (!inCollection && !deleted)
        QCOMPARE(task->status, Task::Removed);
    if (task) {
        QCOMPARE(task->activeRow == nullptr, activeRowGone);
        QCOMPARE(task->finishedRow == nullptr, finishedRowGone);
    }
}

void TaskTest::removeKeepsFilesOutsideFolder()
{
    // A file one level above "from". A hashcode named "../x" points there only if the name were
    // used as given.
    const QString outside = m_dir->path() + QStringLiteral("/x");
    WriteFile(outside);
    Task *download = MakeTask(Task::Paused, true, QStringLiteral("../x"));
    // Both removals ask for the file on disk as well. The download's path is cleaned to "_. x"
    // inside "from", and the upload's path is empty, so neither touches the outside x.
    download->Remove(1, true);
    Task *upload = MakeTask(Task::Paused, true, QStringLiteral("../x"));
    upload->SetUpload(true);
    upload->Remove(1, true);
    QCoreApplication::processEvents();

    QCOMPARE(upload->status, Task::Removed);
    QCOMPARE(download->status, Task::Removed);
    QVERIFY(QFile::exists(outside));

    Task *moved = MakeTask(Task::Paused, true, QStringLiteral("../x"));
    // Moving the folder of a task with that name must neither move x nor create "to/x".
    moved->ChangeDownloadFolder(m_dir->path() + QStringLiteral("/to"));
    QCoreApplication::processEvents();
    QVERIFY(QFile::exists(outside));
    QVERIFY(!QFile::exists(m_dir->path() + QStringLiteral("/to/x")));
}

void TaskTest::removeFromDiskTakesOnlyItsOwnFile_data()
{
    QTest::addColumn<QString>("atPath"); // what lies at the download's path
    QTest::addColumn<bool>("removed");
    QTest::newRow("its own file") << "own" << true;
    QTest::newRow("another file in its place") << "other" << false;
    QTest::newRow("a link to its own file") << "link" << false;
}

// "From list and disk" removes the file the download wrote, and nothing
// else found at its path: the download's own file put aside and something
// else put there stay as they are.
void TaskTest::removeFromDiskTakesOnlyItsOwnFile()
{
    QFETCH(QString, atPath);
    QFETCH(bool, removed);
    Task *task = MakeTask(Task::Paused);
    const QString path = task->LocalPath();
    const QString aside = m_dir->path() + QStringLiteral("/to/aside.avi");
    WriteFile(path, "the download's");
    // The identity is taken before any swap, so it describes the download's own file.
    task->SetOwnFile(OwnFile::IdentityAt(path));
    if (atPath != QLatin1String("own")) {
        // The own file is put aside, and something else takes its place at the path.
        QVERIFY(QFile::rename(path, aside));
        if (atPath == QLatin1String("other"))
            WriteFile(path, "someone else's");
        else
            QVERIFY(QFile::link(aside, path));
    }

    task->Remove(1, true);
    QCoreApplication::processEvents();
    QCOMPARE(task->status, Task::Removed);
    // exists() follows links, so isSymLink() also counts a link whose target has gone.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    if (atPath == QLatin1String("other"))
        QCOMPARE(ReadFile(path), QByteArray("someone else's"));
    if (atPath == QLatin1String("link")) {
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(ReadFile(aside), QByteArray("the download's"));
    }
}

void TaskTest::changeFolder_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("withRow");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("targetTaken");
    QTest::addColumn<QString>("folderAfter");
    QTest::addColumn<bool>("moved");

    // "from/" with a trailing slash counts as the folder the task is already in, so nothing moves.
    QTest::newRow("same folder") << Task::Paused << "from/" << true << true << false << false << "from" << false;
    // With no file and no row, only the folder setting changes.
    QTest::newRow("no file yet") << Task::Paused << "to" << false << false << false << false << "to" << false;
    // Without a row, the folder does not change even though the file is there.
    QTest::newRow("no row") << Task::Paused << "to" << true << false << false << false << "from" << false;
    QTest::newRow("paused") << Task::Paused << "to" << true << true << false << false << "to" << true;
    QTest::newRow("transferring") << Task::Transferring << "to" << true << true << false << false << "to" << true;
    // A free name there would need a new hashcode, which this one cannot
    // give: the file stays where it was.
    QTest::newRow("target taken") << Task::Paused << "to" << true << true << false << true << "from" << false;
    // An upload's folder is never changed.
    QTest::newRow("upload") << Task::Paused << "to" << true << true << true << false << "from" << false;
}

void TaskTest::changeFolder()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(QString, target);
    QFETCH(bool, fileThere);
    QFETCH(bool, withRow);
    QFETCH(bool, upload);
    QFETCH(bool, targetTaken);
    QFETCH(QString, folderAfter);
    QFETCH(bool, moved);

    const QString base = m_dir->path() + QLatin1Char('/');
    Task *task = MakeTask(status, withRow);
    task->SetUpload(upload);
    if (withRow)
        task->activeRow->setText(StatusColumn, QStringLiteral("shown"));
    if (fileThere) {
        WriteFile(base + QStringLiteral("from/movie.avi"), "moving");
        task->SetOwnFile(OwnFile::IdentityAt(base + QStringLiteral("from/movie.avi")));
    }
    if (targetTaken) {
        WriteFile(base + QStringLiteral("to/movie.avi"), "other");
        // An older variant's: no hashcode of another name can be written
        // for its file.
        QVERIFY(task->SetHashcode(
            HashcodeMaker::ForFile(task->hashcode().fileName, task->hashcode().fileSize, 1, 'a').Text()));
    }
    ModalAnswerer answerer;
    if (targetTaken)
        answerer.answer(QStringLiteral("OK"));

    task->ChangeDownloadFolder(base + target);
    // A running task drops to Starting within the call while its file moves. It is back to
    // Transferring once events have run, as 1201 checks.
    if (status == Task::Transferring)
        QCOMPARE(task->status, Task::Starting);
    // Waits until the expected dialog has been answered.
    QTRY_COMPARE(answerer.pending(), 0);
    QCoreApplication::processEvents();

    QCOMPARE(QDir::cleanPath(task->folder()), QDir::cleanPath(base + folderAfter));
    QCOMPARE(QFile::exists(base + QStringLiteral("from/movie.avi")), fileThere && !moved);
    if (moved) {
        QFile file(base + QStringLiteral("to/movie.avi"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("moving"));
    }
    if (withRow)
        QCOMPARE(task->activeRow->text(StatusColumn),
            status == Task::Transferring ? QStringLiteral("Connecting...") : QStringLiteral("shown"));
    if (status == Task::Transferring)
        QCOMPARE(task->status, Task::Transferring);
    if (targetTaken) {
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen.at(0).title, QStringLiteral("Error"));
    }
}

void TaskTest::localPathStaysInFolder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("inside");

    // Download names are cleaned into a single name inside the folder. '?' and '/' become spaces,
    // and a leading dot becomes '_', so "../x" becomes "_. x". Upload names are kept as picked,
    // but ".." and "." give an empty path.
    QTest::newRow("plain") << "a b.txt" << false << "a b.txt";
    QTest::newRow("cleaned") << "what?.txt" << false << "what .txt";
    QTest::newRow("parent") << "../x" << false << "_. x";
    QTest::newRow("dot dot") << ".." << false << "_";
    QTest::newRow("absolute") << "/etc/passwd" << false << " etc passwd";
    QTest::newRow("upload name as picked") << "what?.txt" << true << "what?.txt";
    QTest::newRow("upload parent") << "../x" << true << QString();
    QTest::newRow("upload dot") << "." << true << QString();
}

void TaskTest::localPathStaysInFolder()
{
    QFETCH(QString, fileName);
    QFETCH(bool, upload);
    QFETCH(QString, inside);

    Task *task = MakeTask(Task::Paused, false, fileName);
    task->SetUpload(upload);
    const QString folder = m_dir->path() + QStringLiteral("/from");
    QCOMPARE(task->LocalPath(), inside.isEmpty() ? QString() : folder + QLatin1Char('/') + inside);
    // A trailing slash on the folder argument gives the same path.
    QCOMPARE(task->LocalPath(folder + QLatin1Char('/')), task->LocalPath());
}

void TaskTest::speed_data()
{
    QTest::addColumn<Task::TaskStatus>("status");
    QTest::addColumn<double>("sampleAgo"); // seconds; 0: never sampled
    QTest::addColumn<double>("stallAgo");
    QTest::addColumn<quint64>("lastDone");
    QTest::addColumn<quint64>("done");
    QTest::addColumn<quint64>("stallDone");
    QTest::addColumn<float>("expected");
    QTest::addColumn<double>("elapsedAdded");
    QTest::addColumn<bool>("sampleMoved");

    // Never sampled before: speed 0, no time added, and the sample time is set.
    QTest::newRow("first sample") << Task::Transferring << 0.0 << 0.0 << quint64(0) << quint64(500) << quint64(0)
                                  << 0.0f << 0.0 << true;
    // 4000 bytes since a sample 2 s ago gives 2000 B/s and adds 2000 ms.
    QTest::newRow("two seconds") << Task::Transferring << 2.0 << 1.0 << quint64(1000) << quint64(5000) << quint64(0)
                                 << 2000.0f << 2000.0 << true;
    QTest::newRow("paused adds no time") << Task::Paused << 2.0 << 1.0 << quint64(1000) << quint64(1000) << quint64(0)
                                         << 0.0f << 0.0 << true;
    // Half a second after a sample, 500 bytes give 1000 B/s and add 500 ms, but the sample time
    // stays, so the next sample spans the whole interval.
    QTest::newRow("under a second") << Task::Transferring << 0.5 << 1.0 << quint64(1000) << quint64(1500) << quint64(0)
                                    << 1000.0f << 500.0 << false;
    // Fewer bytes than at the last sample give 0, not a negative speed.
    QTest::newRow("went backwards") << Task::Transferring << 2.0 << 1.0 << quint64(5000) << quint64(1000) << quint64(0)
                                    << 0.0f << 2000.0 << true;
    // Thirty-one seconds since the stall check with nothing done since then: -1, with lastSpeed
    // and stallDoneBytes left unchanged.
    QTest::newRow("stalled") << Task::Transferring << 2.0 << 31.0 << quint64(50) << quint64(50) << quint64(50) << -1.0f
                             << 2000.0 << true;
    // Only 10 bytes done never count as a stall: the speed is 0.
    QTest::newRow("ten bytes never stall")
        << Task::Transferring << 2.0 << 31.0 << quint64(10) << quint64(10) << quint64(10) << 0.0f << 2000.0 << true;
    // A Reconnecting task neither stalls nor adds time.
    QTest::newRow("no stall outside transfer")
        << Task::Reconnecting << 2.0 << 31.0 << quint64(50) << quint64(50) << quint64(50) << 0.0f << 0.0 << true;
    // Bytes done since the stall check, 40 to 50, rule out a stall.
    QTest::newRow("progress since check")
        << Task::Transferring << 2.0 << 31.0 << quint64(50) << quint64(50) << quint64(40) << 0.0f << 2000.0 << true;
}

void TaskTest::speed()
{
    QFETCH(Task::TaskStatus, status);
    QFETCH(double, sampleAgo);
    QFETCH(double, stallAgo);
    QFETCH(quint64, lastDone);
    QFETCH(quint64, done);
    QFETCH(quint64, stallDone);
    QFETCH(float, expected);
    QFETCH(double, elapsedAdded);
    QFETCH(bool, sampleMoved);

    Task *task = MakeTask(status, false);
    const QDateTime held = QDateTime::currentDateTime();
    const double now = held.toMSecsSinceEpoch() / 1000.0;
    // A transfer's time counts from when the server took it, as its
    // provider says; here at the last sample.
    if (status == Task::Transferring && sampleAgo > 0) {
        // Counting starts at the last sample, so 2 s have counted when speed() runs.
        Clock::Set(held.addMSecs(qint64(-sampleAgo * 1000)));
        task->StartCountingTime();
    }
    Clock::Set(held);
    // 0 means never sampled, in both fields.
    task->lastSampleTime = sampleAgo > 0 ? now - sampleAgo : 0;
    task->lastStallCheck = stallAgo > 0 ? now - stallAgo : 0;
    const double sampleBefore = task->lastSampleTime;
    task->lastDoneBytes = lastDone;
    task->doneBytes = done;
    task->stallDoneBytes = stallDone;
    // A marker value shows whether speed() overwrote lastSpeed.
    task->lastSpeed = 123;

    const float result = task->speed();
    if (expected < 0) {
        QCOMPARE(result, -1.0f);
        QCOMPARE(task->lastSpeed, 123.0f);
        QCOMPARE(task->stallDoneBytes, stallDone);
    } else {
        // The speed may miss by up to 10 % plus 1. For 2000 that allows 201.
        QVERIFY2(qAbs(result - expected) <= expected * 0.1f + 1, qPrintable(QString::number(result)));
        QCOMPARE(task->lastSpeed, result);
    }
    QCOMPARE(task->elapsedMs(), elapsedAdded);
    QCOMPARE(task->lastSampleTime != sampleBefore, sampleMoved);
    QCOMPARE(task->lastDoneBytes, done);
}

void TaskTest::firstSpeedAfterAResume_data()
{
    QTest::addColumn<double>("resumedAt"); // seconds of data where the server takes it up again
    QTest::addColumn<double>("sampledAt"); // seconds after the first request; the resume at 28.9 s
    QTest::addColumn<double>("expected"); // of the limit
    QTest::addColumn<bool>("restarted"); // the first part ran before a restart
    QTest::newRow("sampled while it connects") << 4.75 << 29.0 << 0.0 << false;
    QTest::newRow("sampled once data moves") << 4.75 << 30.3 << 1.0 << false;
    // A file on disk longer than the count the queue kept.
    QTest::newRow("resumed further on") << 6.0 << 30.3 << 1.0 << false;
    // Never sampled in this run: the first tick is the first sample.
    QTest::newRow("resumed after a restart") << 4.75 << 30.3 << 1.0 << true;
}

// A download under a limit, sampled every 2 s, stopped 1.6 s after a sample
// and resumed later: the first sample after the resume counts only what
// moved since the server took it up again, in the time since then.
void TaskTest::firstSpeedAfterAResume()
{
    QFETCH(double, resumedAt);
    QFETCH(double, sampledAt);
    QFETCH(double, expected);
    QFETCH(bool, restarted);
    // 1000 KiB of data per second; at() turns seconds of data into doneBytes at this rate.
    const double rate = 1000 * 1024;
    Task *task = MakeTask(Task::Transferring);
    // A 100 MiB file, so it is far from finished in any row.
    task->SetHashcode(HashcodeMaker::ForFile(task->hashcode().fileName, 100 * 1024 * 1024, 1).Text());
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    const auto at = [&](double seconds, double dataSeconds) {
        Clock::Set(start.addMSecs(qint64(seconds * 1000)));
        task->doneBytes = quint64(dataSeconds * rate);
    };
    // The first run: counting starts at 0.15 s, and samples at 1.3 s and 3.3 s are 2 s apart with
    // 2 s of data each, so the speed equals the rate. It stops at 4.9 s with 4.75 s of data.
    if (!restarted) {
        at(0.15, 0);
        task->StartCountingTime();
        at(1.3, 1.15);
        task->speed();
        at(3.3, 3.15);
        QVERIFY(qAbs(task->speed() / rate - 1) < 0.01);
        at(4.9, 4.75);
        task->SetActive(false);
    }
    task->status = Task::Paused;

    at(28.9, 4.75);
    task->Start();
    // Only a sample after 29.05 s comes after the server took the transfer up again. The server
    // does so with resumedAt seconds of data on disk.
    if (sampledAt > 29.05) {
        at(29.05, resumedAt);
        task->StartCountingTime();
    }
    // At 30.3 s, 1.25 s of data has moved in the 1.25 s since 29.05, which reads 1.0. If the
    // stop's 4.75 s counted as the start, "resumed further on" would read (7.25 − 4.75) / 1.25 =
    // 2.0.
    at(sampledAt, sampledAt > 29.05 ? resumedAt + sampledAt - 29.05 : 4.75);
    const double shown = task->speed() / rate;
    QVERIFY2(qAbs(shown - expected) < 0.01, qPrintable(QString::number(shown)));
}

QTEST_MAIN(TaskTest)
void TaskTest::averageSpeed_data()
{
    QTest::addColumn<quint64>("resumedAt");
    QTest::addColumn<double>("earlierMs");
    const quint64 MiB = 1024 * 1024;
    QTest::newRow("from the start") << quint64(0) << 0.0;
    // The earlier run's time was saved with the queue, or lost with a kill.
    QTest::newRow("resumed, earlier time kept") << 8 * MiB << 12000.0;
    QTest::newRow("resumed, earlier time lost") << 8 * MiB << 0.0;
}

// The average a finished transfer shows is its size over all the time it
// counted, in the run that finishes it and in the next, whose row is made
// from the queue's record: the row agrees with its own size and time.
void TaskTest::averageSpeed()
{
    QFETCH(quint64, resumedAt);
    QFETCH(double, earlierMs);
    // 10 MiB. The transfer runs 2 s of counted time in this run, on top of earlierMs.
    const qint64 size = 10 * 1024 * 1024;
    Task *task = MakeTask(Task::Transferring, false);
    task->SetHashcode(HashcodeMaker::ForFile(task->hashcode().fileName, size, 1).Text());
    task->SetElapsedMs(earlierMs);
    task->doneBytes = resumedAt;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000000));
    Clock::Set(start);
    task->StartCountingTime();
    // Two seconds on, the file is whole.
    Clock::Set(start.addSecs(2));
    task->doneBytes = quint64(size);
    task->SetActive(false);
    // For example, "resumed, earlier time kept" gives 10 MiB over 14 s. "Earlier time lost" gives
    // 10 MiB over 2 s, even though only 2 MiB moved in that time.
    const double expected = double(size) / ((earlierMs + 2000) / 1000);
    // chopped(2) drops "/s", and FromReadableSize turns the text back into bytes. The readable
    // form rounds, hence the 2 % tolerance.
    const qint64 shown = Tools::instance()->FromReadableSize(task->AverageSpeed().chopped(2));
    QVERIFY2(qAbs(shown - expected) < expected * 0.02, qPrintable(task->AverageSpeed()));

    // Made as the next run would make it from the queue's record: the same hashcode, time and
    // bytes. Its finished row must show the same average.
    Task *restarted = MakeTask(Task::Done, false);
    restarted->SetHashcode(task->hashcode().text);
    restarted->SetElapsedMs(task->elapsedMs());
    restarted->doneBytes = quint64(size);
    restarted->PrepareRow(m_finished.get(), Task::FinishedRow);
    QCOMPARE(restarted->finishedRow->text(SpeedColumn), task->AverageSpeed());
}

void TaskTest::stoppedRowShowsNoEstimate_data()
{
    QTest::addColumn<QString>("stop");
    QTest::newRow("pause") << "pause";
    QTest::newRow("queue") << "queue";
    QTest::newRow("connection lost") << "reconnect";
    QTest::newRow("error") << "error";
}

void TaskTest::stoppedRowShowsNoEstimate()
{
    // A row whose transfer stops shows what its file holds and what is
    // left, and neither the speed nor the time left of a moment ago.
    QFETCH(QString, stop);
    Tools *tools = Tools::instance();
    Task *task = MakeTask(Task::Transferring);
    // 600 of the 1000 bytes are done. The seeded texts show an older 500 and a speed with its time
    // left.
    task->doneBytes = 600;
    task->lastSpeed = 5000;
    task->activeRow->setText(Task::DoneColumn, tools->ReadableSize(500));
    task->activeRow->setText(SpeedColumn, tools->ReadableSize(5000) + QStringLiteral("/s"));
    task->activeRow->setText(Task::RemainingColumn, tools->ReadableSize(500) + QStringLiteral(" (1s)"));
    if (stop == "pause")
        task->Pause();
    else if (stop == "queue")
        task->Queue();
    else if (stop == "reconnect")
        task->Pause(Task::PauseReconnect);
    else
        task->Transfer().handleError(AbstractProvider::ConnectionError);
    QCoreApplication::processEvents();

    // After the stop the row shows 600 done, no speed, 400 left without a time, and 60 %.
    QCOMPARE(task->activeRow->text(Task::DoneColumn), tools->ReadableSize(600));
    QCOMPARE(task->activeRow->text(SpeedColumn), QString());
    QCOMPARE(task->activeRow->text(Task::RemainingColumn), tools->ReadableSize(400));
    QCOMPARE(task->activeRow->data(Task::ProgressColumn, Qt::DisplayRole).value<ItemProgressBar>().percent, 60);
}

#include "tst_task.moc"
