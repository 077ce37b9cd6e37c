// The main window as the start-up builds it, logged in at the stand-in
// service: what the account's rights show, the restored layout and its
// migrations, the timers and the lists handed to the task collection.
#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "mainwindow/Zevra.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/UseStandinHost.h"
#include "transfer/Tasks.h"
#include "widgets/ChartToolBar.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyToolButton.h"

#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <memory>

// Tests of the main window as its constructor builds it against the local host server and login
// service. Each test gets a fresh data folder, program state and server from init. Most tests
// change the anonymous account or the settings first, and only then call StartWindow.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rights_data();
    void rights();
    void startTabFollowsRights_data();
    void startTabFollowsRights();
    void smallMenuPlace_data();
    void smallMenuPlace();
    void startMinimized_data();
    void startMinimized();
    void assembly();
    void firstStartOfVersionLine_data();
    void firstStartOfVersionLine();
    void headerStates_data();
    void headerStates();
    void packedState_data();
    void packedState();
    void chartStyleOutOfRange();
    void startKeepsStatusBarSettings();
    void firstStartSavesTheQueue();
    void anotherCopyOnlyWhenAskedFor();
    void screenshots();

private:
    // Gives the stand-in the anonymous account as the test changed it, then
    // starts the window.
    std::unique_ptr<Zevra> StartWindow();
    // A saved header state of a list with these section widths.
    static QByteArray HeaderState(const QList<int> &widths);

    // The per-test data folder that holds the settings file. It is replaced in init and dropped
    // last in cleanup.
    std::unique_ptr<TestDataFolder> folder;
    // A server listening on a free port; init points the settings at that port.
    std::unique_ptr<StandinHostServer> host;
    // Created in init with the host server as its argument. StartWindow registers the anonymous
    // account in it.
    StandinLoginService *service = nullptr;
    // The account the window logs in with. It is rebuilt in init, so a row's change to its flags
    // never reaches the next row.
    StandinLoginService::AccountRecord anonymous;
};

void MainWindowTest::init()
{
    // The folder comes first because the settings calls later in init write into it.
    folder = std::make_unique<TestDataFolder>();
    ResetProgramState();
    // Every test logs in with the same machine hash, set before the window or client reads it.
    Global::UserAccount.hardwareHash = TestMachineHash;
    host = std::make_unique<StandinHostServer>();
    // Listen returns the port it bound. UseStandinHost writes that port into the settings, so the
    // window connects to this server.
    const quint16 port = host->Listen();
    service = new StandinLoginService(host.get());
    anonymous = StandinLoginService::AccountRecord();
    anonymous.password = ServiceConfig::AnonymousPassword();
    // These are defaults that rows override. The rights tests read bit 0x01 as download and 0x02
    // as upload, so 0x03 grants both.
    anonymous.accountFlags = 0x04;
    anonymous.permissionFlags = 0x03;

    QSettings *settings = folder->settings();
    UseStandinHost(*settings, port);
    // The splash screen and the feed check at start are switched off, so the window starts without
    // them.
    settings->setValue("Main/ShowSplashScreen", false);
    settings->setValue("Feed/CheckWithProgramStart", false);
    // The client singleton is reset after the settings are written, so the next instance is made
    // anew for this test.
    ZevraHostClient::ResetInstance();
}

void MainWindowTest::cleanup()
{
    // The client is reset before the host server it talks to is destroyed, and the folder goes
    // last.
    ZevraHostClient::ResetInstance();
    host.reset();
    folder.reset();
}

std::unique_ptr<Zevra> MainWindowTest::StartWindow()
{
    // The account is registered only now, so any change a test row made to anonymous after init is
    // what the login sees.
    service->AddAccount(ServiceConfig::AnonymousLogin(), anonymous);
    auto window = std::make_unique<Zevra>();
    // A window that failed to start is still returned; the callers check isEnabled themselves.
    if (!window->isEnabled())
        qWarning("The window did not start");
    return window;
}

QByteArray MainWindowTest::HeaderState(const QList<int> &widths)
{
    // A throwaway list, used only to produce a header state in the format the window restores.
    MyListWidget list(nullptr);
    list.setColumnCount(widths.size());
    // With no stretch and a 1 px minimum, every section keeps its given width. A 5 px first
    // column, as in headerStates, is saved as 5 and not raised to a larger minimum.
    list.header()->setStretchLastSection(false);
    list.header()->setMinimumSectionSize(1);
    for (int i = 0; i < widths.size(); ++i)
        list.header()->resizeSection(i, widths.at(i));
    // Example: widths {300, 10, 10, 10, 10, 10, 10} give a saved state of seven sections, the
    // first 300 px wide.
    return list.header()->saveState();
}

void MainWindowTest::rights_data()
{
    QTest::addColumn<int>("permissions");
    // Each row is a permission byte: bit 0x01 allows downloads and bit 0x02 allows uploads.
    QTest::newRow("download only") << 0x01;
    QTest::newRow("upload only") << 0x02;
    QTest::newRow("both") << 0x03;
    QTest::newRow("neither") << 0x00;
}

void MainWindowTest::rights()
{
    QFETCH(int, permissions);
    const bool download = permissions & 0x01;
    const bool upload = permissions & 0x02;
    anonymous.permissionFlags = quint8(permissions);
    const auto window = StartWindow();
    QVERIFY(window->isEnabled());
    Ui::ZevraClass &ui = window->ui;

    // Add and Send appear in the big tool bar only when the matching right is set.
    const QList<QAction *> bigMenu = ui.toolBar->actions();
    QCOMPARE(bigMenu.contains(ui.actionDodaj_plik), download);
    QCOMPARE(bigMenu.contains(ui.actionWyslij_plik), upload);

    QList<QAction *> buttons;
    const QList<QAction *> entries = window->smallMenu.actions();
    // The small menu holds widgets. Only those that are MyToolButton are read, and each
    // contributes the action it wraps.
    for (QAction *entry : entries) {
        if (auto *button = dynamic_cast<MyToolButton *>(window->smallMenu.widgetForAction(entry)))
            buttons << button->action;
    }
    QCOMPARE(buttons.contains(ui.actionDodaj_plik), download);
    QCOMPARE(buttons.contains(ui.actionWyslij_plik), upload);
    // Resume and Settings are in the small menu whatever the rights.
    QVERIFY(buttons.contains(ui.actionWznow));
    QVERIFY(buttons.contains(ui.actionUstawienia));

    // Each bar has one tab per right. 0x03 gives 2 active and 2 finished tabs; 0x00 gives none and
    // hides the tab widget.
    const int tabs = int(download) + int(upload);
    QCOMPARE(window->activeTabs.count(), tabs);
    QCOMPARE(window->finishedTabs.count(), tabs);
    QCOMPARE(ui.tabWidget->isHidden(), tabs == 0);
}

void MainWindowTest::startTabFollowsRights_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QVariant>("stored"); // "Main/ActiveTab"
    QTest::addColumn<int>("page"); // the list shown, and its tab highlighted
    // With upload rights only and nothing stored, the upload list is shown. A stored tab the
    // rights forbid gives way to one they allow: a stored 2 becomes UploadedTab. A stored 7
    // matches no tab and falls back to the downloads.
    QTest::newRow("upload only, first start") << 0x02 << QVariant() << int(MyTabBar::UploadTab);
    QTest::newRow("upload only, downloaded stored") << 0x02 << QVariant(2) << int(MyTabBar::UploadedTab);
    QTest::newRow("download only, uploads stored") << 0x01 << QVariant(1) << int(MyTabBar::DownloadTab);
    QTest::newRow("download only, uploaded stored") << 0x01 << QVariant(3) << int(MyTabBar::DownloadedTab);
    QTest::newRow("both, uploaded stored") << 0x03 << QVariant(3) << int(MyTabBar::UploadedTab);
    QTest::newRow("both, no such tab stored") << 0x03 << QVariant(7) << int(MyTabBar::DownloadTab);
}

void MainWindowTest::startTabFollowsRights()
{
    QFETCH(int, permissions);
    QFETCH(QVariant, stored);
    QFETCH(int, page);
    anonymous.permissionFlags = quint8(permissions);
    if (stored.isValid())
        folder->settings()->setValue("Main/ActiveTab", stored);
    const auto window = StartWindow();
    QVERIFY(window->isEnabled());

    QCOMPARE(window->ui.tabWidget->currentIndex(), page);
    // Pages below 2 belong to the active bar and the rest to the finished bar. The bar not holding
    // the page shows no current tab.
    const bool active = page < 2;
    QCOMPARE(int((active ? window->activeTabs : window->finishedTabs).currentTab()), page);
    QCOMPARE((active ? window->finishedTabs : window->activeTabs).currentTab(), MyTabBar::NoTab);
    // This list is indexed by page, so its order must match MyTabBar's values as the rows use
    // them: page 3 is UploadedList.
    const QList<MyListWidget *> lists { window->ui.DownloadList, window->ui.UploadList, window->ui.DownloadedList,
        window->ui.UploadedList };
    QCOMPARE(window->GetVisibleList(false), lists.at(page));
}

void MainWindowTest::smallMenuPlace_data()
{
    QTest::addColumn<bool>("draggable");
    QTest::newRow("in the tab strip") << false;
    QTest::newRow("a tool bar of its own") << true;
}

void MainWindowTest::smallMenuPlace()
{
    QFETCH(bool, draggable);
    folder->settings()->setValue("Appearance/DraggableSmallMenu", draggable);
    const auto window = StartWindow();
    // When not draggable, the small menu sits in the tab strip and in no tool bar area. When
    // draggable, it is a tool bar at the top of the window.
    QCOMPARE(window->smallMenu.parentWidget() == window->tabStrip, !draggable);
    QCOMPARE(window->toolBarArea(&window->smallMenu), draggable ? Qt::TopToolBarArea : Qt::NoToolBarArea);
}

void MainWindowTest::startMinimized_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("minimized");
    // A missing key counts as false.
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
}

void MainWindowTest::startMinimized()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, minimized);
    if (stored.isValid())
        folder->settings()->setValue("Main/StartMinimized", stored);
    const auto window = StartWindow();
    QCOMPARE(window->isVisible(), !minimized);
    QCOMPARE(window->windowState().testFlag(Qt::WindowMinimized), minimized);
    // The window reaches its ready state even when it starts minimised and hidden.
    QVERIFY(window->windowReady);
}

void MainWindowTest::assembly()
{
    const auto window = StartWindow();
    Ui::ZevraClass &ui = window->ui;
    // The constructor starts both timers: the speed timer ticks every 2 s and the size timer every
    // 100 ms.
    QCOMPARE(window->speedTimer.interval(), 2000);
    QVERIFY(window->speedTimer.isActive());
    QCOMPARE(window->sizeTimer.interval(), 100);
    QVERIFY(window->sizeTimer.isActive());

    // The task collection's order of the lists.
    const QList<MyListWidget *> lists { ui.DownloadList, ui.DownloadedList, ui.UploadList, ui.UploadedList };
    // The task collection orders the lists differently from the page order in
    // startTabFollowsRights: finished downloads come before active uploads.
    QCOMPARE(Tasks::instance()->tables, lists);
    QCOMPARE(Tasks::instance()->statusIcons.size(), 6);

    QCOMPARE(window->windowTitle(), QString("Zevra v1.99"));
    QCOMPARE(window->trayIcon.toolTip(), window->windowTitle());
    QCOMPARE(window->statusLabels.size(), 5);
    // The start writes the running version. firstStartOfVersionLine and headerStates read this key
    // back as the version that last started.
    QCOMPARE(folder->settings()->value("Main/ZevraVersion").toString(), QString("1.99"));
    QCOMPARE(ui.toolBar->objectName(), QString("MainMenu"));
    QCOMPARE(window->downloadChartBar->objectName(), QString("DlChart"));
    QCOMPARE(window->uploadChartBar->objectName(), QString("UlChart"));
    QCOMPARE(window->downloadChartBar->height(), 24);
    QCOMPARE(ui.actionWstrzymaj->property("hover").toString(), QString("pause_big"));
}

void MainWindowTest::firstStartOfVersionLine_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<bool>("kept");
    QTest::newRow("first start") << QVariant() << false;
    QTest::newRow("version line started before") << QVariant("1.99") << true;
}

void MainWindowTest::firstStartOfVersionLine()
{
    QFETCH(QVariant, version);
    QFETCH(bool, kept);
    QSettings *settings = folder->settings();
    if (version.isValid())
        settings->setValue("Main/ZevraVersion", version);
    settings->setValue("Main/ApplicationTheme", "Windows");
    settings->setValue("States/MainToolBars", "|");
    const auto window = StartWindow();
    QCOMPARE(settings->contains("Main/ApplicationTheme"), kept);
    QCOMPARE(settings->contains("States/MainToolBars"), kept);
}

void MainWindowTest::headerStates_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<bool>("restored");
    // Headers stored by a version before 1.96, or with no version at all, are dropped; those from
    // 1.96 onward are restored.
    QTest::newRow("saved by 1.95") << QVariant("1.95") << 300 << false;
    QTest::newRow("saved by 1.96") << QVariant("1.96") << 300 << true;
    QTest::newRow("no version stored") << QVariant() << 300 << false;
    // A header saved narrower than 100 px is dropped, and this run saves
    // none of the list headers.
    QTest::newRow("too narrow") << QVariant("1.99") << 5 << false;
}

void MainWindowTest::headerStates()
{
    QFETCH(QVariant, version);
    QFETCH(int, firstWidth);
    QFETCH(bool, restored);
    QSettings *settings = folder->settings();
    if (version.isValid())
        settings->setValue("Main/ZevraVersion", version);
    // Seven sections, of which only the first width varies by row.
    const QList<int> widths { firstWidth, 10, 10, 10, 10, 10, 10 };
    settings->setValue("States/DlList", Zevra::PackState(HeaderState(widths)));
    // A second list saved with ordinary widths shows that the download list's result does not
    // carry over to it.
    settings->setValue("States/UdList", Zevra::PackState(HeaderState({ 333, 70, 80, 80, 115, 400 })));

    const auto window = StartWindow();
    QCOMPARE(settings->contains("States/DlList"), restored);
    if (restored)
        QCOMPARE(window->ui.DownloadList->header()->sectionSize(0), firstWidth);
    // Only the narrow header sets dontSaveStates: the 5 px row gives 1 and the 300 px rows give 0.
    QCOMPARE(window->property("dontSaveStates").toInt(), firstWidth < 100 ? 1 : 0);
    // The other lists are judged alone.
    QCOMPARE(settings->contains("States/UdList"), version.isValid() && version.toFloat() >= 1.96f);
}

void MainWindowTest::packedState_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("packed");
    // The rows expect each run of four 'A' in the Base64 text to become '|'. Six zero bytes encode
    // as "AAAAAAAA" and pack to "||". "AAAAAw==" keeps its tail after one '|'. Text with no such
    // run, like "eHl6" for "xyz", stays as it is.
    QTest::newRow("eight A in a row") << QByteArray(6, '\0') << "||";
    QTest::newRow("five A in a row") << QByteArray::fromBase64("AAAAAw==") << "|Aw==";
    QTest::newRow("none") << QByteArray("xyz") << "eHl6";
    // An empty state packs to an empty string and unpacks back to empty.
    QTest::newRow("empty") << QByteArray() << "";
}

void MainWindowTest::packedState()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, packed);
    QCOMPARE(Zevra::PackState(state), packed);
    // Unpacking must return the exact bytes, so the round trip is checked in both directions.
    QCOMPARE(Zevra::UnpackState(packed), state);
}

void MainWindowTest::chartStyleOutOfRange()
{
    // 99 is out of range, so the download chart falls back to the first default style. The
    // upload's stored 1 is compared to the second default style.
    folder->settings()->setValue("Appearance/DownloadChartStyle", 99);
    folder->settings()->setValue("Appearance/UploadChartStyle", 1);
    const auto window = StartWindow();
    const QStringList styles = PerformanceChart::getDefaultStyles();
    QCOMPARE(window->downloadChart.chartStyle, PerformanceChart::readChartStyle(styles.at(0)));
    QCOMPARE(window->uploadChart.chartStyle, PerformanceChart::readChartStyle(styles.at(1)));
}

void MainWindowTest::startKeepsStatusBarSettings()
{
    // Showing the stored state is no toggle by the user.
    QSettings *settings = folder->settings();
    settings->setValue("Shutdown/DownloadShutdownEnabled", true);
    settings->setValue("Main/LookForHashcodeInClipboard", false);
    settings->setValue("Connection/DownloadSpeedLimit", 150);
    // Counters set before the start must be unchanged after it, and so must the status-bar
    // settings above.
    Global::ProgramState.downloadsDone = 3;
    Global::ProgramState.uploadsDone = 2;
    const auto window = StartWindow();
    QCOMPARE(Global::ProgramState.downloadsDone, 3);
    QCOMPARE(Global::ProgramState.uploadsDone, 2);
    QCOMPARE(settings->value("Shutdown/DownloadShutdownEnabled").toBool(), true);
    QCOMPARE(settings->value("Main/LookForHashcodeInClipboard").toBool(), false);
    QCOMPARE(settings->value("Connection/DownloadSpeedLimit").toInt(), 150);
}

void MainWindowTest::firstStartSavesTheQueue()
{
    const QString queueFile = Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin"));
    // A new data folder has no queue file, so its presence afterwards comes from Save(true).
    QVERIFY(!QFile::exists(queueFile));
    const auto window = StartWindow();
    Tasks::instance()->Save(true);
    QVERIFY(QFile::exists(queueFile));
}

void MainWindowTest::anotherCopyOnlyWhenAskedFor()
{
    // Return, as a user pressing it at once, does not start a second copy
    // on the same settings and queue.
    ModalAnswerer answerer;
    QString title;
    // The handler presses Return on the focused widget, or on the dialog itself, as soon as it
    // shows. The result is therefore the dialog's default button, not the answer queued below.
    answerer.onShown = [&title](QWidget *modal) {
        title = modal->windowTitle();
        QWidget *focused = modal->focusWidget();
        QTest::keyClick(focused ? focused : modal, Qt::Key_Return);
    };
    answerer.answer("(already answered)");
    // Return gives No, so no second copy starts. The title and question text are checked against
    // what the answerer saw.
    QVERIFY(!Zevra::AskToStartAnotherInstance());
    QCOMPARE(title, QString("Zevra is already running"));
    QVERIFY(answerer.seen.first().text.contains("Do you want to start another instance anyway?"));

    // Asked every time: Yes is still an answer.
    answerer.onShown = nullptr;
    // With the handler cleared, the queued Yes is given and the function returns true.
    answerer.answer("Yes");
    QVERIFY(Zevra::AskToStartAnotherInstance());
}

void MainWindowTest::screenshots()
{
    StandinLoginService::AccountRecord premium;
    premium.password = "premium-pass";
    premium.accountFlags = 0x02;
    premium.permissionFlags = 0x03;
    // 25 << 30 is 26843545600 bytes, that is, 25 GiB of transfer.
    premium.transfer = 25LL << 30;
    service->AddAccount("demo-premium", premium);
    // The stored login makes the start use this account instead of the anonymous one, as the login
    // check below shows.
    folder->settings()->setValue("Main/UserData", UserAuth("demo-premium", "premium-pass").Encrypt());
    const auto window = StartWindow();
    QCOMPARE(Global::UserAccount.login, QString("demo-premium"));
    // A fixed size and a short wait for painting give screenshots of the same size on every run.
    window->resize(1024, 551);
    QTest::qWait(100);
    QVERIFY(!SaveScreenshot(window.get(), "mainwindow-premium").isEmpty());
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
