// How the main window ends: the packed layout texts and their round trip,
// the closing question, the queue saved on the way out, the forced
// log-out, the after-transfer action, minimising, retranslation, and a
// window destroyed with everything open.
#include "WindowFixture.h"

#include "core/Global.h"
#include "core/Tools.h"
#include "dialogs/AdToolBar.h"
#include "dialogs/AdsPopup.h"
#include "dialogs/ShutdownWarning.h"
#include "mainwindow/Zevra.h"
#include "settings/Settings.h"
#include "standin/HashcodeMaker.h"
#include "support/ModalAnswerer.h"
#include "transfer/QueueFile.h"
#include "transfer/Tasks.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"

#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {
// The queue file the task collection writes in the settings folder. The tests check whether it
// exists to see whether a save happened.
QString QueueFilePath()
{
    return Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
}

// Runs the application's own event loop, as the program does, with `start`
// called in it; a close must end the loop. False when it did not end.
bool RunUntilQuit(const std::function<void()> &start)
{
    // Stays true unless the failsafe fires. A start that never quits the loop then yields false
    // after 10 s instead of hanging the test.
    bool ended = true;
    // A zero timer queues start to run once exec below has begun, so it acts inside the
    // application's loop as the program would.
    QTimer::singleShot(0, qApp, start);
    QTimer failsafe;
    failsafe.setSingleShot(true);
    QObject::connect(&failsafe, &QTimer::timeout, [&ended] {
        ended = false;
        QCoreApplication::quit();
    });
    failsafe.start(10000);
    QCoreApplication::exec();
    return ended;
}

bool CloseInEventLoop(QWidget *window)
{
    // The close must end the loop by itself; if the window stays open, the failsafe ends the loop
    // and this returns false.
    return RunUntilQuit([window] { window->close(); });
}

QList<QByteArray> LayoutOf(Zevra &window)
{
    // Pending events are processed first, so resizes and moves made just before are part of the
    // saved states.
    QApplication::processEvents();
    // The main window state at version 0 comes first, then the four list headers in the order
    // Download, Upload, Downloaded, Uploaded. Two layouts are equal only if all five match.
    QList<QByteArray> states { window.saveState(0) };
    for (MyListWidget *list :
        { window.ui.DownloadList, window.ui.UploadList, window.ui.DownloadedList, window.ui.UploadedList })
        states << list->header()->saveState();
    return states;
}
} // namespace

class WindowClosingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void packedText_data();
    void packedText();
    void layoutRoundTrip();
    void brokenHeadersAreNotSaved();
    void sortOutlivesAnEndWithoutClosing();
    void closingQuestion_data();
    void closingQuestion();
    void forcedLogout();
    void afterTransferActionEndsTheProgram_data();
    void afterTransferActionEndsTheProgram();
    void minimiseWithoutTray_data();
    void minimiseWithoutTray();
    void noRetranslationBeforeReady();
    void destroyedWithEverythingOpen();

private:
    // A fresh fixture for each test. cleanup drops the window before it, because the window is
    // opened from the fixture.
    std::unique_ptr<WindowFixture> world;
    std::unique_ptr<Zevra> window;
};

void WindowClosingTest::init()
{
    world = std::make_unique<WindowFixture>();
}

void WindowClosingTest::cleanup()
{
    window.reset();
    world.reset();
}

void WindowClosingTest::packedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("packed");
    QTest::newRow("eight A") << QByteArray(6, '\0') << "||";
    // "00000001" encodes as "AAAAAQ==", whose leading four 'A' become one '|'.
    QTest::newRow("five A") << QByteArray::fromHex("00000001") << "|AQ==";
    // "Zevra" encodes with no run of four 'A', so packing leaves the Base64 text as it is.
    QTest::newRow("no run") << QByteArray("Zevra") << "WmV2cmE=";
    QTest::newRow("nothing") << QByteArray() << "";
}

void WindowClosingTest::packedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, packed);
    QCOMPARE(Zevra::PackState(bytes), packed);
    QCOMPARE(Zevra::UnpackState(packed), bytes);
}

void WindowClosingTest::layoutRoundTrip()
{
    // The closing question is closingQuestion's: here nobody answers it.
    world->folder.settings()->setValue("Main/AskBeforeClose", false);
    window = world->Open();
    // Moving the status tool bar, resizing and widening two columns make a layout unlike the
    // defaults. The comparison after reopening then shows it was saved and restored.
    window->addToolBar(Qt::TopToolBarArea, &window->statusToolBar);
    window->resize(900, 640);
    window->ui.DownloadList->setColumnWidth(0, 333);
    window->ui.UploadedList->setColumnWidth(5, 123);
    const QList<QByteArray> before = LayoutOf(*window);
    // Closing in the application's loop saves the layout; the second window then opens on the same
    // settings.
    QVERIFY(CloseInEventLoop(window.get()));
    window.reset();

    window = world->Open();
    QCOMPARE(window->toolBarArea(&window->statusToolBar), Qt::TopToolBarArea);
    QCOMPARE(window->size(), QSize(900, 640));
    QCOMPARE(window->ui.DownloadList->columnWidth(0), 333);
    QCOMPARE(LayoutOf(*window), before);
}

void WindowClosingTest::brokenHeadersAreNotSaved()
{
    world->folder.settings()->setValue("Main/AskBeforeClose", false);
    window = world->Open();
    // With dontSaveStates set, closing still saves the tool bars and geometry but writes none of
    // the four list headers.
    window->setProperty("dontSaveStates", 1);
    QVERIFY(CloseInEventLoop(window.get()));
    QSettings *settings = world->folder.settings();
    QVERIFY(settings->contains("States/MainToolBars"));
    QVERIFY(settings->contains("States/WindowGeometry"));
    for (const char *key : { "States/DlList", "States/UlList", "States/DdList", "States/UdList" })
        QVERIFY2(!settings->contains(key), key);
}

void WindowClosingTest::sortOutlivesAnEndWithoutClosing()
{
    // The user sorts the downloads by name; then the program is killed, so
    // the window never closes.
    window = world->Open();
    QApplication::processEvents(); // the lists are sorted again once loaded
    QHeaderView *header = window->ui.DownloadList->header();
    // The middle of the first section's header, so the click sorts by column 0.
    const QPoint name(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, name);
    QCOMPARE(header->sortIndicatorSection(), 0);
    // One click may sort either way, so the order is read back and the expected names follow it.
    const Qt::SortOrder chosen = header->sortIndicatorOrder();
    QApplication::processEvents();
    // A new QSettings reads the file from disk. This shows the header state was written at the
    // click, not left for a close.
    QVERIFY(QSettings(world->folder.settings()->fileName(), QSettings::IniFormat).contains("States/DlList"));
    window.reset();

    QList<QueueFile::Record> records;
    // The names are written out of order, so only the restored sort can put them in order.
    for (const char *name : { "f015", "f016", "f014", "f013" }) {
        QueueFile::Record record;
        record.hashcode = HashcodeMaker::ForFile(QLatin1String(name), 1000, 1).Text();
        record.folder = world->folder.dataHome();
        record.status = Task::Paused;
        records << record;
    }
    QFile queue(QueueFilePath());
    // The queue is written straight to the file before the next start, as four paused downloads in
    // the data folder.
    QVERIFY(queue.open(QIODevice::WriteOnly) && queue.write(QueueFile::Write(records)) > 0);
    queue.close();

    // The next start places the rows it loads by the sort chosen.
    window = world->Open();
    // The queue loads after the window opens, so the test waits up to 5 s for all four rows.
    QTRY_COMPARE_WITH_TIMEOUT(window->ui.DownloadList->getAllTasks().size(), 4, 5000);
    QApplication::processEvents();
    QStringList names;
    for (const Task *task : window->ui.DownloadList->getAllTasks())
        names << task->hashcode().fileName;
    QStringList sorted { "f013", "f014", "f015", "f016" };
    // A descending sort expects f016 down to f013.
    if (chosen == Qt::DescendingOrder)
        std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(window->ui.DownloadList->header()->sortIndicatorOrder(), chosen);
    QCOMPARE(names, sorted);
}

void WindowClosingTest::closingQuestion_data()
{
    QTest::addColumn<QVariant>("ask"); // invalid: never written, as in a new installation
    QTest::addColumn<bool>("shutdownAction");
    QTest::addColumn<QString>("answer"); // empty: no question expected
    QTest::addColumn<bool>("closed");
    // The question is asked when the key is true or missing. It is skipped when the key is false
    // or a shutdown action runs. Yes, or no question at all, closes the window; No keeps it.
    QTest::newRow("No keeps the window") << QVariant(true) << false << "No" << false;
    QTest::newRow("Yes closes") << QVariant(true) << false << "Yes" << true;
    QTest::newRow("asked when never set, as the dialog shows") << QVariant() << false << "No" << false;
    QTest::newRow("not asked when switched off") << QVariant(false) << false << "" << true;
    QTest::newRow("not asked during a shutdown action") << QVariant(true) << true << "" << true;
}

void WindowClosingTest::closingQuestion()
{
    QFETCH(QVariant, ask);
    QFETCH(bool, shutdownAction);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    if (ask.isValid())
        world->folder.settings()->setValue("Main/AskBeforeClose", ask);
    window = world->Open();
    QVERIFY(window->windowReady);
    Tasks::instance()->Load(window.get());
    // One queued task makes the queue non-empty, so a close has something to save.
    world->AddTask(*window, window->ui.DownloadList, false, Task::Queued, 1000);
    Global::ProgramState.shutdownActionRunning = shutdownAction;
    ModalAnswerer answerer;
    if (!answer.isEmpty())
        answerer.answer(answer);

    if (closed) {
        QVERIFY(CloseInEventLoop(window.get()));
    } else {
        // Also in the application's loop: a window that closes all the same
        // ends that loop, not the next row's start.
        bool refused = false;
        RunUntilQuit([&] {
            // close returns false when the window refuses. The loop is quit here because nothing
            // else would end it.
            refused = !window->close();
            QCoreApplication::quit();
        });
        QVERIFY(refused);
    }

    QCOMPARE(answerer.seen.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QCOMPARE(answerer.seen.first().title, QString("Closing"));
    QCOMPARE(window->isVisible(), !closed);
    QCOMPARE(Global::ProgramState.quitting, closed);
    // The queue file, the quitting flag and the stopped speed timer appear only with a real close.
    QCOMPARE(QFile::exists(QueueFilePath()), closed);
    QCOMPARE(window->speedTimer.isActive(), !closed);
    // The layout is saved whatever the answer.
    QVERIFY(world->folder.settings()->contains("States/WindowGeometry"));
}

void WindowClosingTest::forcedLogout()
{
    // Asked before closing: a forced log-out must close without asking.
    world->folder.settings()->setValue("Main/AskBeforeClose", true);
    window = world->Open();
    Tasks::instance()->Load(window.get());
    // A task in transfer shows whether the log-out stops it before the message appears.
    Task *running = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1 << 20, 1000);
    bool savedWhileUp = false;
    Task::TaskStatus statusWhileUp = Task::Transferring;
    QString text;
    ModalAnswerer answerer;
    // When the error box is shown, records whether the queue was already saved and the task
    // stopped. It then deletes the file, so any later save would be visible.
    answerer.onShown = [&](QWidget *modal) {
        savedWhileUp = QFile::exists(QueueFilePath());
        statusWhileUp = running->status;
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            text = box->text();
        // A second save would write the file again.
        QFile::remove(QueueFilePath());
    };
    answerer.answer("OK");

    // The server pushes the log-out, and the window must end the loop itself by closing.
    QVERIFY(RunUntilQuit([this] { world->host->PushForceLogout(); }));

    // Only the error box is seen, even though AskBeforeClose is on.
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QString("Error!"));
    QVERIFY(text.endsWith("contact us at support@zevra.example"));
    QVERIFY(savedWhileUp);
    QVERIFY(statusWhileUp != Task::Transferring);
    // The file removed in the handler stays absent, so there was no second save after the box.
    QVERIFY(!QFile::exists(QueueFilePath()));
    QVERIFY(!window->isVisible());
    QVERIFY(Global::ProgramState.quitting);
}

void WindowClosingTest::afterTransferActionEndsTheProgram_data()
{
    QTest::addColumn<QString>("place"); // of the window when the action runs
    QTest::addColumn<int>("action");
    // Action 0 powers off through a program that is not there: it fails to
    // start, and only the program closes.
    for (const char *place : { "shown", "minimised", "tray" }) {
        QTest::addRow("%s, Exit Zevra", place) << place << 1;
        QTest::addRow("%s, power-off fails to start", place) << place << 0;
    }
}

void WindowClosingTest::afterTransferActionEndsTheProgram()
{
    QFETCH(QString, place);
    QFETCH(int, action);
    QSettings *settings = world->folder.settings();
    // The power-off program points at a path that does not exist.
    settings->setValue("Programs/Systemctl", "/nonexistent/systemctl");
    // Only the tray row minimises to the tray, which hides the window and shows the tray icon.
    settings->setValue("Main/MinimizeToTray", place == "tray");
    window = world->Open();
    Tasks::instance()->Load(window.get());
    Task *running = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1 << 20, 1000);
    if (place != "shown") {
        window->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
    }
    QCOMPARE(window->isHidden(), place == "tray");
    QCOMPARE(window->trayIcon.isVisible(), place == "tray");

    QVERIFY(RunUntilQuit([this, action] {
        // Starts action 0 or 1, which opens the ShutdownWarning. Clicking its apply button then
        // runs the action at once.
        window->ShutdownActions(action);
        auto *warning = window->findChild<ShutdownWarning *>();
        QVERIFY(warning && warning->isVisible());
        warning->findChild<QPushButton *>("apply")->click();
    }));

    // In every row the program quits, stops the speed timer and the running task, saves the queue
    // and saves the geometry.
    QVERIFY(Global::ProgramState.quitting);
    QVERIFY(!window->speedTimer.isActive());
    QVERIFY(running->status != Task::Transferring);
    QVERIFY(QFile::exists(QueueFilePath()));
    QVERIFY(world->folder.settings()->contains("States/WindowGeometry"));
}

void WindowClosingTest::minimiseWithoutTray_data()
{
    QTest::addColumn<bool>("trayPresent");
    QTest::addColumn<bool>("toTrayKey");
    QTest::addColumn<bool>("inTray");
    // Minimising goes to the tray only when a tray is present and the key allows it. In every row
    // the window records that it is minimised.
    QTest::newRow("into the tray") << true << true << true;
    QTest::newRow("switched off") << true << false << false;
    QTest::newRow("no tray") << false << true << false;
}

void WindowClosingTest::minimiseWithoutTray()
{
    QFETCH(bool, trayPresent);
    QFETCH(bool, toTrayKey);
    QFETCH(bool, inTray);
    // The fixture's tray availability decides whether a system tray exists for this run.
    world->tray.available = trayPresent;
    world->folder.settings()->setValue("Main/MinimizeToTray", toTrayKey);
    window = world->Open();
    QSignalSpy toTray(window.get(), &Zevra::signalPlaceToTray);

    window->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();

    QVERIFY(window->minimized);
    // signalPlaceToTray is emitted once, and only when the window goes into the tray.
    QCOMPARE(toTray.count(), inTray ? 1 : 0);
    QCOMPARE(window->isHidden(), inTray);
    QCOMPARE(window->trayIcon.isVisible(), inTray);
}

void WindowClosingTest::noRetranslationBeforeReady()
{
    window = world->Open();
    // While the window is not ready, a LanguageChange event leaves the texts untouched.
    window->windowReady = false;
    window->ui.toolBar->setWindowTitle("untouched");
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(window.get(), &change);
    QCOMPARE(window->ui.toolBar->windowTitle(), QString("untouched"));

    window->windowReady = true;
    QApplication::sendEvent(window.get(), &change);
    // Once the window is ready, the same event retranslates the ui and restores the tool bar's
    // title.
    QCOMPARE(window->ui.toolBar->windowTitle(), QString("Main menu"));
}

void WindowClosingTest::destroyedWithEverythingOpen()
{
    StandinLoginService::AdRecord ad;
    // Both ads point at an image on the fixture's site, so the ad tool bar and the ads popup are
    // built at start.
    ad.url = world->site->Url().toString() + "/ad.png";
    ad.id = 7;
    world->service->toolbarAd = ad;
    world->service->popupAd = ad;
    world->service->popupAtStart = true;
    // popupAtStart makes the popup open together with the window.
    world->service->popupInterval = 5;
    world->StoreLogin(0x01);
    window = world->Open();
    QVERIFY(window->adToolBar);
    QVERIFY(window->adsPopup);
    // Quick info and the settings dialog are opened too, so all of them are alive when the window
    // is destroyed.
    window->ShowQuickInfo(true);
    window->on_actionUstawienia_triggered();
    QVERIFY(window->settingsDialog);
    // A QPointer goes null when its object is deleted. After the reset, these show that each
    // object was destroyed along with the window.
    QPointer<QuickInfo> popup = window->quickInfo;
    QPointer<AdsPopup> adsPopup = window->adsPopup;
    QPointer<Settings> settings = window->settingsDialog;
    QApplication::processEvents();

    // The window is destroyed without a close while all of them are still open.
    window.reset();
    QVERIFY(!popup);
    QVERIFY(!adsPopup);
    QVERIFY(!settings);
}

QTEST_MAIN(WindowClosingTest)
#include "tst_windowclosing.moc"
