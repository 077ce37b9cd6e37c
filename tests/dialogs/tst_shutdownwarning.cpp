/*
 * Drives the after-transfer warning dialog and QtShutdownManager's power actions, with settings
 * pointing both power programs at ProcessRecorder programs whose calls each test reads back. Every
 * test starts from a fresh data folder, session id "c42" and a shown extra window, which an action
 * must hide and an abort must leave alone. Countdown ticks are driven by invoking updateText
 * directly, one call per second of the 60. Some tests load the task lists and read the queue file
 * back to prove it is saved before the action starts. The last test connects Tasks::signalShutdown
 * as a main window would, and cleanup cuts that connection.
 */
#include "core/Global.h"
#include "core/Tools.h"
#include "dialogs/QtShutdownManager.h"
#include "dialogs/ShutdownWarning.h"
#include "standin/HashcodeMaker.h"
#include "support/ProcessRecorder.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/StandinTransferService.h"
#include "support/TaskLists.h"
#include "support/TestDataFolder.h"
#include "support/TestFiles.h"
#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The after-transfer countdown and the power actions it starts. Both power
// programs are recorders, so no test reaches the machine's power state.
class TestShutdownWarning : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countdownRunsTheAction_data();
    void countdownRunsTheAction();
    void endingTheCountdownRunsNothing_data();
    void endingTheCountdownRunsNothing();
    void missingProgramStillCloses_data();
    void missingProgramStillCloses();
    void sessionActionsNeedAPlainSessionId_data();
    void sessionActionsNeedAPlainSessionId();
    void actingSavesTheQueueAndSettingsFirst();
    void lastDownloadWarnsThenPowersOff();

private:
    ShutdownWarning *openWarning(int action);
    // The task collection with its four lists, loaded from the test's data
    // folder.
    void LoadTasks();
    QList<QueueFile::Record> SavedQueue() const;
    static QTimer *countdownTimer(ShutdownWarning *warning);

    std::unique_ptr<TestDataFolder> m_data;
    std::unique_ptr<ProcessRecorder> m_systemctl;
    std::unique_ptr<ProcessRecorder> m_loginctl;
    // The extra shown window; while it stays visible, no action has run.
    std::unique_ptr<QWidget> m_otherWindow;
    std::unique_ptr<TaskLists> m_tasks;
};

void TestShutdownWarning::init()
{
    m_data = std::make_unique<TestDataFolder>();
    ResetProgramState();
    m_systemctl = std::make_unique<ProcessRecorder>();
    m_loginctl = std::make_unique<ProcessRecorder>();
    // Through settings, both power programs become recorders.
    m_data->settings()->setValue(QStringLiteral("Programs/Systemctl"), m_systemctl->program());
    m_data->settings()->setValue(QStringLiteral("Programs/Loginctl"), m_loginctl->program());
    // The log-off row expects loginctl to receive this id.
    qputenv("XDG_SESSION_ID", "c42");
    // Stands for the main window: the action closes every window.
    m_otherWindow = std::make_unique<QWidget>();
    m_otherWindow->show();
}

void TestShutdownWarning::cleanup()
{
    m_tasks.reset();
    // The lambda in lastDownloadWarnsThenPowersOff captures that test's local QPointer by
    // reference; without this disconnect, a later shutdown signal would write through a finished
    // stack frame.
    disconnect(Tasks::instance(), &Tasks::signalShutdown, nullptr, nullptr);
    m_otherWindow.reset();
    // Deletes every top-level window still open, such as a warning whose test failed before it
    // closed.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        delete window;
    m_loginctl.reset();
    m_systemctl.reset();
    m_data.reset();
    // sessionActionsNeedAPlainSessionId changes or removes the variable, so it is cleared here and
    // set afresh by init.
    qunsetenv("XDG_SESSION_ID");
}

// Allocated on the heap with delete-on-close, so closing destroys it and a QPointer in the test
// turns null.
ShutdownWarning *TestShutdownWarning::openWarning(int action)
{
    auto *warning = new ShutdownWarning(action, nullptr);
    warning->setAttribute(Qt::WA_DeleteOnClose);
    warning->show();
    return warning;
}

void TestShutdownWarning::LoadTasks()
{
    m_tasks = std::make_unique<TaskLists>();
    m_tasks->Load();
}

QList<QueueFile::Record> TestShutdownWarning::SavedQueue() const
{
    // The queue is written on a thread of its own.
    Tasks::instance()->WaitForSaves();
    // Reads the queue records back from tasks.bin in the settings folder, as a later start would
    // see them.
    return QueueJournal::ReadFiles(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"))).queue.records;
}

QTimer *TestShutdownWarning::countdownTimer(ShutdownWarning *warning)
{
    // The first QTimer child; the checks treat it as the countdown.
    return warning->findChild<QTimer *>();
}

// Each action code with the phrase, program and arguments it must produce. Code 1 closes the
// program without any call, and 7 has no phrase and no call.
void TestShutdownWarning::countdownRunsTheAction_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("program"); // "systemctl", "loginctl" or empty
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("0 shut down") << 0 << "Computer will be <b>shut down</b>"
                                 << "systemctl" << QStringList { "poweroff" };
    QTest::newRow("1 close") << 1 << "<b>Zevra</b> will be <b>closed</b>" << QString() << QStringList();
    QTest::newRow("2 restart") << 2 << "Computer will be <b>restarted</b>"
                               << "systemctl" << QStringList { "reboot" };
    QTest::newRow("3 hibernate") << 3 << "Computer will be <b>hibernated</b>"
                                 << "systemctl" << QStringList { "suspend" };
    QTest::newRow("4 suspend") << 4 << "Computer will be <b>suspended</b>"
                               << "systemctl" << QStringList { "suspend" };
    QTest::newRow("5 log off") << 5 << "User will be <b>logged off</b>"
                               << "loginctl" << QStringList { "terminate-session", "c42" };
    QTest::newRow("7 unknown") << 7 << QString() << QString() << QStringList();
}

void TestShutdownWarning::countdownRunsTheAction()
{
    QFETCH(int, action);
    QFETCH(QString, phrase);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    QPointer<ShutdownWarning> warning = openWarning(action);
    auto *text = warning->findChild<QLabel *>(QStringLiteral("label_3"));
    auto *seconds = warning->findChild<QLabel *>(QStringLiteral("secondsLabel"));
    QCOMPARE(text->text(), QStringLiteral("File transfer has been finished. ") + phrase);
    QCOMPARE(seconds->text(), QStringLiteral("Remaining: <span style=\"font-size: 20px;\">60</span> s"));
    // The label must be tall enough for its wrapped phrase.
    QVERIFY2(text->height() >= text->heightForWidth(text->width()), "the phrase is cut off");
    QVERIFY(countdownTimer(warning)->isActive());
    // From 60, one tick every 1000 ms makes the whole minute.
    QCOMPARE(countdownTimer(warning)->interval(), 1000);
    if (action == 0)
        SaveScreenshot(warning, QStringLiteral("shutdown-warning"));

    // 59 direct ticks take the count from 60 to 1; the warning stays open and no action has run.
    for (int tick = 0; tick < 59; ++tick)
        QVERIFY(QMetaObject::invokeMethod(warning, "updateText"));
    QVERIFY(seconds->text().contains(QLatin1String(">1</span>")));
    QVERIFY(warning->isVisible());
    QVERIFY(!Global::ProgramState.shutdownActionRunning);

    // The 60th tick reaches zero: the running flag is set, the other window is hidden, and the
    // warning deletes itself.
    QVERIFY(QMetaObject::invokeMethod(warning, "updateText"));
    QVERIFY(Global::ProgramState.shutdownActionRunning);
    QVERIFY(!m_otherWindow->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(warning.isNull(), 5000);

    if (program == QLatin1String("systemctl")) {
        QVERIFY(m_systemctl->waitForCalls(1));
        QCOMPARE(m_systemctl->calls().first().arguments, arguments);
    } else if (program == QLatin1String("loginctl")) {
        QVERIFY(m_loginctl->waitForCalls(1));
        QCOMPARE(m_loginctl->calls().first().arguments, arguments);
    }
    // A started program would have logged by now; give a wrong one a moment.
    QTest::qWait(100);
    // One call across both recorders for program rows, none for close and unknown.
    QCOMPARE(m_systemctl->calls().size() + m_loginctl->calls().size(), program.isEmpty() ? 0 : 1);
}

// Cancel, the window's close and Esc must each stop the countdown without acting.
void TestShutdownWarning::endingTheCountdownRunsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close button") << "close";
    QTest::newRow("Esc") << "escape";
}

void TestShutdownWarning::endingTheCountdownRunsNothing()
{
    QFETCH(QString, how);

    QPointer<ShutdownWarning> warning = openWarning(0);
    QTimer *timer = countdownTimer(warning);
    if (how == QLatin1String("cancel"))
        warning->findChild<QPushButton *>(QStringLiteral("abort"))->click();
    else if (how == QLatin1String("close"))
        warning->close();
    else
        QTest::keyClick(warning, Qt::Key_Escape);

    QVERIFY(!warning->isVisible());
    QVERIFY(!timer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(warning.isNull(), 5000);
    // Still visible, because no action closed the other window.
    QVERIFY(m_otherWindow->isVisible());
    QVERIFY(!Global::ProgramState.shutdownActionRunning);
    QTest::qWait(100);
    QVERIFY(m_systemctl->calls().isEmpty());
}

// An absolute path that does not exist, and a bare name; Shutdown must return false for both.
void TestShutdownWarning::missingProgramStillCloses_data()
{
    QTest::addColumn<QString>("systemctl");
    QTest::newRow("missing") << "/nonexistent/systemctl";
    QTest::newRow("relative") << "systemctl";
}

void TestShutdownWarning::missingProgramStillCloses()
{
    QFETCH(QString, systemctl);
    m_data->settings()->setValue(QStringLiteral("Programs/Systemctl"), systemctl);

    QVERIFY(!QtShutdownManager::Shutdown());

    // Even with no program started, apply must still close the windows and set the running flag.
    QPointer<ShutdownWarning> warning = openWarning(0);
    warning->findChild<QPushButton *>(QStringLiteral("apply"))->click();
    QVERIFY(Global::ProgramState.shutdownActionRunning);
    QVERIFY(!m_otherWindow->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(warning.isNull(), 5000);
}

// Only "c42" and "7" are accepted. Unset, empty, option-like, with a semicolon, with a space or 65
// characters long: nothing runs.
void TestShutdownWarning::sessionActionsNeedAPlainSessionId_data()
{
    QTest::addColumn<QByteArray>("sessionId"); // null: not set
    QTest::addColumn<bool>("started");

    QTest::newRow("plain") << QByteArray("c42") << true;
    QTest::newRow("digits") << QByteArray("7") << true;
    QTest::newRow("not set") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("option") << QByteArray("--all") << false;
    QTest::newRow("shell text") << QByteArray("1;reboot") << false;
    QTest::newRow("space") << QByteArray("c4 2") << false;
    QTest::newRow("too long") << QByteArray(65, 'a') << false;
}

void TestShutdownWarning::sessionActionsNeedAPlainSessionId()
{
    QFETCH(QByteArray, sessionId);
    QFETCH(bool, started);
    if (sessionId.isNull())
        qunsetenv("XDG_SESSION_ID");
    else
        qputenv("XDG_SESSION_ID", sessionId);

    // Logout and Lock each report whether loginctl was started.
    QCOMPARE(QtShutdownManager::Logout(), started);
    QCOMPARE(QtShutdownManager::Lock(), started);
    if (started) {
        // Two calls in order, terminate-session then lock-session, each with the same id.
        QVERIFY(m_loginctl->waitForCalls(2));
        const QList<ProcessRecorder::Call> calls = m_loginctl->calls();
        const QString id = QString::fromLatin1(sessionId);
        QCOMPARE(calls.at(0).arguments, (QStringList { QStringLiteral("terminate-session"), id }));
        QCOMPARE(calls.at(1).arguments, (QStringList { QStringLiteral("lock-session"), id }));
    } else {
        QTest::qWait(100);
        QVERIFY(m_loginctl->calls().isEmpty());
    }
}

void TestShutdownWarning::actingSavesTheQueueAndSettingsFirst()
{
    // A power-off may end the program before its windows close: the queue
    // and the settings are on disk when the action starts.
    LoadTasks();
    // The task is built by hand into the downloaded list and added; Done is set after Add, so the
    // queue on disk still holds the earlier status.
    auto *task = new Task(m_tasks->owner());
    task->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("done.bin"), 100, 1).Text());
    task->SetFolder(QDir::tempPath());
    task->PrepareRow(m_tasks->list(Tasks::DownloadedList), Task::FinishedRow);
    QVERIFY(Tasks::instance()->Add(task));
    task->status = Task::Done;
    // Changed in memory only; the check after apply reads the file itself.
    m_data->settings()->setValue(QStringLiteral("Main/ChangedJustNow"), 42);
    QVERIFY(SavedQueue().value(0).status != qint32(Task::Done));

    QPointer<ShutdownWarning> warning = openWarning(0);
    warning->findChild<QPushButton *>(QStringLiteral("apply"))->click();
    // Right after apply, before any window closes, the saved queue already shows Done.
    const QList<QueueFile::Record> saved = SavedQueue();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().status, qint32(Task::Done));
    // A second QSettings on the same file sees only what has been written to disk.
    const QSettings onDisk(m_data->settings()->fileName(), QSettings::IniFormat);
    QCOMPARE(onDisk.value(QStringLiteral("Main/ChangedJustNow")).toInt(), 42);
    QVERIFY(m_systemctl->waitForCalls(1));
}

// From a real download to power-off: when the last download finishes, Tasks emits signalShutdown,
// and the connected lambda opens the warning over the other window.
void TestShutdownWarning::lastDownloadWarnsThenPowersOff()
{
    QSettings *settings = m_data->settings();
    StandinTransferService service(settings);
    settings->setValue("Shutdown/DownloadShutdownEnabled", true);
    settings->setValue("Shutdown/DownloadShutdownFiles", 0);
    // Action 0 is the power-off row of countdownRunsTheAction.
    settings->setValue("Shutdown/DownloadShutdownAction", 0);

    const HashcodeMaker maker
        = HashcodeMaker::ForFile(QStringLiteral("last.bin"), 30000, StandinTransferService::FileServerId);
    service.files.Store(maker.remoteName, QByteArray(30000, 'q'), maker.FileKey(), maker.FileIv());
    QTemporaryDir folder;
    LoadTasks();
    // What the main window does with the request: its warning, on top of it.
    QPointer<ShutdownWarning> warning;
    connect(Tasks::instance(), &Tasks::signalShutdown, m_otherWindow.get(), [&](int action) {
        warning = new ShutdownWarning(action, m_otherWindow.get());
        warning->setAttribute(Qt::WA_DeleteOnClose);
        warning->show();
    });
    Task *task = m_tasks->AddTask(maker.Text(), folder.path());
    QVERIFY(task);
    task->status = Task::Starting;
    task->Start();

    QTRY_VERIFY_WITH_TIMEOUT(!warning.isNull() && warning->isVisible(), 20000);
    QCOMPARE(task->status, Task::Done);
    // Firing once switches the option off.
    QVERIFY(!settings->value("Shutdown/DownloadShutdownEnabled").toBool());
    // Nothing runs until apply is clicked.
    QVERIFY(m_systemctl->calls().isEmpty());
    warning->findChild<QPushButton *>(QStringLiteral("apply"))->click();
    QVERIFY(m_systemctl->waitForCalls(1));
    QCOMPARE(m_systemctl->calls().first().arguments, QStringList { QStringLiteral("poweroff") });
    const QList<QueueFile::Record> saved = SavedQueue();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().status, qint32(Task::Done));
    // The downloaded file holds the stored bytes.
    QCOMPARE(ReadFile(folder.filePath(QStringLiteral("last.bin"))), QByteArray(30000, 'q'));
}

QTEST_MAIN(TestShutdownWarning)
#include "tst_shutdownwarning.moc"
