// The main window's two polling ticks and its status bar: speed limits,
// stalled transfers, the title, the charts, the limit box, the toggle
// buttons, the tab switches and the files label.
#include "WindowFixture.h"

#include "core/Global.h"
#include "core/Tools.h"
#include "mainwindow/Zevra.h"
#include "support/Screenshot.h"
#include "transfer/AbstractProvider.h"
#include "transfer/RateController.h"
#include "transfer/Servers.h"
#include "transfer/Tasks.h"
#include "widgets/ChartToolBar.h"
#include "widgets/ItemProgressBar.h"
#include "widgets/MyListWidget.h"

#include <QLabel>
#include <QSettings>
#include <QTest>

#include <limits>

namespace {
// Each value is used as an index into the window's statusLabels list, so it must equal that
// label's position in the list.
enum Label { SpeedLabel, RemainingLabel, FilesLabel, AccountLabel, LimitLabel };

// Formats sizes with the same helper the window uses, so the expected texts match without
// hard-coding units or rounding.
QString Size(qint64 bytes)
{
    return Tools::instance()->ReadableSize(bytes);
}

// What a tick may write into an active row.
QStringList Cells(const Task *task)
{
    // Gathers four values in a fixed order: the done, speed and remaining texts, then the progress
    // percent. first() is therefore the done text and last() the percent. The percent is read from
    // the ItemProgressBar value stored in the progress column's DisplayRole, not from any text.
    QStringList cells;
    for (int column : { Task::DoneColumn, Task::SpeedColumn, Task::RemainingColumn })
        cells << task->activeRow->text(column);
    cells << QString::number(
        task->activeRow->data(Task::ProgressColumn, Qt::DisplayRole).value<ItemProgressBar>().percent);
    return cells;
}
} // namespace

// Each test slot drives the window's ticks and label updates directly. It then checks the cells,
// labels, settings and global counters they leave behind.
class WindowStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void limits_data();
    void limits();
    void stalledTransferReconnects();
    void sizesTick();
    void sizesTickRestsWhileNothingMoves();
    void title_data();
    void title();
    void idleChartStopsAndHiddenChartStaysBounded();
    void minimisedWritesNoCell();
    void timeLeftFollowsTheRecentRate_data();
    void timeLeftFollowsTheRecentRate();
    void limitBox_data();
    void limitBox();
    void shutdownButtonResetsItsDirectionOnly();
    void tabSwitchStoresOnlyTheTab();
    void chartBarsByTab_data();
    void chartBarsByTab();
    void filesLabel();
    void filesLabelKeepsToItsList_data();
    void filesLabelKeepsToItsList();
    void filesLabelFollowsTheQueue_data();
    void filesLabelFollowsTheQueue();
    void statusBarFollowsTheRows_data();
    void statusBarFollowsTheRows();
    void selectionFollowsItsTasks_data();
    void selectionFollowsItsTasks();
    void accountLabel_data();
    void accountLabel();
    void screenshot();

private:
    // A new fixture is made before every test function and every data row, so no settings or tasks
    // carry over between rows.
    std::unique_ptr<WindowFixture> world;
    // Left empty by init; each test opens its own window after setting the keys that must be read
    // at start-up.
    std::unique_ptr<Zevra> window;
};

void WindowStatusTest::init()
{
    // QTest calls this before every data row too, so each row starts with a fresh fixture and a
    // fresh settings folder.
    world = std::make_unique<WindowFixture>();
}

void WindowStatusTest::cleanup()
{
    // The window is destroyed before the fixture that opened it, while everything it may still use
    // at destruction still exists.
    window.reset();
    world.reset();
}

// The expected limits are the kept KiB figure times 1024. The smallest nonzero limit of the
// running servers, the free limit and the user limit is kept, and 0 counts as no limit.
void WindowStatusTest::limits_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QList<int>>("serverLimits"); // one running task per server
    QTest::addColumn<int>("freeLimit");
    QTest::addColumn<int>("userLimit");
    QTest::addColumn<int>("expected"); // bytes per second; -1: left as it was

    for (bool upload : { false, true }) {
        const QByteArray way = upload ? "upload: " : "download: ";
        // The smaller of server 100 and free 50 wins: 50 × 1024 = 51200.
        QTest::newRow(way + "server 100, free 50") << upload << QList<int> { 100 } << 50 << 0 << 51200;
        // The user's 200 is below the server's 300: 200 × 1024 = 204800.
        QTest::newRow(way + "user 200 under server 300") << upload << QList<int> { 300 } << 0 << 200 << 204800;
        QTest::newRow(way + "no limit anywhere") << upload << QList<int> { 0 } << 0 << 0 << 0;
        // With two running servers the smaller one counts: 60 × 1024 = 61440.
        QTest::newRow(way + "two servers, 80 and 60") << upload << QList<int> { 80, 60 } << 0 << 0 << 61440;
        // A server at 0 sets no limit, so the other server's 70 applies: 70 × 1024 = 71680.
        QTest::newRow(way + "user 0 never beats a server") << upload << QList<int> { 0, 70 } << 0 << 0 << 71680;
        // With no task running the tick leaves both limits untouched, whatever the free and user
        // limits say.
        QTest::newRow(way + "nothing running") << upload << QList<int>() << 50 << 10 << -1;
        // Limits from the login answer past what bytes per second hold in
        // 32 bits stay large: none may wrap to a small one.
        QTest::newRow(way + "free 4194305")
            << upload << QList<int> { 0 } << 4194305 << 0 << std::numeric_limits<int>::max();
        // 2097152 × 1024 is exactly 2^31, one past the int maximum, so a 32-bit product would go
        // negative; the expected result is clamped to the int maximum. The free row above, 4194305
        // × 1024, passes 2^32 and would wrap to 1024.
        QTest::newRow(way + "server 2097152")
            << upload << QList<int> { 2097152 } << 0 << 0 << std::numeric_limits<int>::max();
    }
}

// Builds one server and one running task per listed limit. It then sets the free and user limits,
// runs one speed tick and reads the rate controller's limit for that direction.
void WindowStatusTest::limits()
{
    QFETCH(bool, upload);
    QFETCH(QList<int>, serverLimits);
    QFETCH(int, freeLimit);
    QFETCH(int, userLimit);
    QFETCH(int, expected);
    window = world->Open();
    Servers *servers = Servers::instance();
    // Clears the server list first, so only the servers built here can supply a limit.
    servers->servers.clear();
    for (int i = 0; i < serverLimits.size(); ++i) {
        Server server;
        // Server ids start at 1 and match the server index passed to AddTask below, so each task
        // is tied to its own server.
        server.id = i + 1;
        (upload ? server.uploadLimit : server.downloadLimit) = serverLimits.at(i);
        servers->servers.append(server);
        Task *task = world->AddTask(*window, upload ? window->ui.UploadList : window->ui.DownloadList, upload,
            Task::Transferring, 1 << 20, 0, i + 1);
        // A nonzero speed makes the task count as running for the limit calculation.
        WindowFixture::SetSpeed(task, 1000);
    }
    (upload ? servers->freeUploadLimit : servers->freeDownloadLimit) = freeLimit;
    world->folder.settings()->setValue(
        upload ? "Connection/UploadSpeedLimit" : "Connection/DownloadSpeedLimit", userLimit);
    RateController *rates = RateController::instance();
    // 12345 is a marker value. If the tick does not write a limit, it is still there afterwards,
    // which is what the "nothing running" rows and the check on the other direction rely on.
    rates->setDownloadLimit(12345);
    rates->setUploadLimit(12345);

    window->UpdateSpeeds();

    QCOMPARE(upload ? rates->uploadLimit : rates->downloadLimit, expected < 0 ? 12345 : expected);
    // The other direction has nothing running.
    QCOMPARE(upload ? rates->downloadLimit : rates->uploadLimit, 12345);
}

// After a stall, one speed tick must turn the transfer into a reconnecting, inactive task. The
// tick then shows a countdown instead of a bogus speed.
void WindowStatusTest::stalledTransferReconnects()
{
    // A short countdown tick lets the "Reconnect in" text appear well within the 2 s wait below.
    world->folder.settings()->setValue("Connection/CountdownTick", 50);
    window = world->Open();
    Task *task = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1 << 20, 5000);
    WindowFixture::Stall(task);

    window->UpdateSpeeds();

    QCOMPARE(task->status, Task::Reconnecting);
    QVERIFY(!task->isActive());
    // The speed cell must not show a raw -1 left over from the stalled transfer.
    QVERIFY(!task->activeRow->text(Task::SpeedColumn).contains("-1"));
    // The countdown text is written later by a timer, so the check polls for up to 2000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(task->activeRow->text(Task::StatusColumn).contains("Reconnect in"), 2000);
    // No longer counted: the next tick takes no speed from it.
    QVERIFY(!window->windowTitle().startsWith('['));
}

// Rows cover a normal transfer, one past its size, an empty file, a queued task and one whose row
// is gone. Each shows a different branch of the size tick.
void WindowStatusTest::sizesTick()
{
    window = world->Open();
    Task *running = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1000, 250);
    Task *over = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1000, 2500);
    Task *empty = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 0, 10);
    Task *queued = world->AddTask(*window, window->ui.DownloadList, false, Task::Queued, 1000, 600);
    Task *rowless = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1000, 100);
    // With its row deleted and the pointer cleared, the tick must skip this task rather than write
    // into a freed row.
    delete rowless->activeRow;
    rowless->activeRow = nullptr;
    running->lastSpeed = 50;
    over->lastSpeed = 50;

    window->UpdateSizes();

    // 250 of 1000 bytes done gives 25 %. The remaining 750 bytes at the last speed of 50 bytes/s
    // take 15 s.
    QCOMPARE(Cells(running).first(), Size(250));
    QCOMPARE(Cells(running).last(), QString("25"));
    // What is left moves with what is done, its time by the last speed.
    QCOMPARE(
        running->activeRow->text(Task::RemainingColumn), Size(750) + " (" + Tools::instance()->ReadableTime(15) + ")");
    // 2500 done of 1000 leaves nothing; the remaining size is clamped to 0 and the progress to 100
    // rather than going negative or past 100.
    QCOMPARE(over->activeRow->text(Task::RemainingColumn), Size(0));
    QCOMPARE(Cells(over).last(), QString("100"));
    // A zero-size file reads as complete instead of dividing by zero.
    QCOMPARE(Cells(empty).last(), QString("100"));
    // The queued task is not active, so the tick never wrote its row: it still shows 0 done and 0
    // %, even though 600 bytes are recorded.
    QCOMPARE(Cells(queued).first(), Size(0));
    QCOMPARE(Cells(queued).last(), QString("0"));

    // The tick follows the tasks as they stop, leave the queue, go and
    // start: a stopped or removed task's row is left as it was, a deleted
    // one is never reached, a started one is written.
    running->SetActive(false);
    // Removing the task from the list leaves its row as it was, at 100 %, even though doneBytes
    // changes afterwards.
    Tasks::instance()->RemoveFromList(over, true);
    // Deleted at once rather than later, out of the collection as every
    // task the program deletes is.
    Tasks::instance()->tasks.removeOne(empty);
    delete empty;
    // Only now does the queued task join the active ones, so the next tick writes its 600 of 1000,
    // which is 60 %.
    queued->SetActive(true);
    running->doneBytes = 500;
    over->doneBytes = 10;
    window->UpdateSizes();

    // Stopped with SetActive(false), the running task keeps its 250 even though doneBytes is now
    // 500.
    QCOMPARE(Cells(running).first(), Size(250));
    QCOMPARE(Cells(over).last(), QString("100"));
    QCOMPARE(Cells(queued).first(), Size(600));
    QCOMPARE(Cells(queued).last(), QString("60"));
    // The transferring list holds exactly the tasks still active, in the order they became active:
    // the rowless one and the newly started one.
    QCOMPARE(Tasks::instance()->transferring, (QList<Task *> { rowless, queued }));
}

// The size timer stops itself after a tick finds nothing active. SetActive(true) restarts it, but
// only while the speed timer still runs.
void WindowStatusTest::sizesTickRestsWhileNothingMoves()
{
    window = world->Open();
    Task *task = world->AddTask(*window, window->ui.DownloadList, false, Task::Queued, 1000, 0);
    // Opening the window starts the size timer; the first tick with no active task stops it.
    QVERIFY(window->sizeTimer.isActive());
    window->UpdateSizes();
    QVERIFY(!window->sizeTimer.isActive());

    // A transfer that begins to move data wakes it, and its row follows.
    task->status = Task::Transferring;
    task->doneBytes = 400;
    task->SetActive(true);
    QVERIFY(window->sizeTimer.isActive());
    // The restarted timer ticks by itself: 400 of 1000 shows as 40 %, within a 2 s wait.
    QTRY_COMPARE_WITH_TIMEOUT(Cells(task).last(), QString("40"), 2000);
    task->doneBytes = 700;
    QTRY_COMPARE_WITH_TIMEOUT(Cells(task).last(), QString("70"), 2000);
    QVERIFY(window->sizeTimer.isActive());

    task->SetActive(false);
    window->UpdateSizes();
    QVERIFY(!window->sizeTimer.isActive());

    // Once the window's ticks have ended (it closed), nothing wakes one.
    window->speedTimer.stop();
    task->SetActive(true);
    QVERIFY(!window->sizeTimer.isActive());
}

// The title prefix lists only the directions that move, download before upload, and disappears
// when the setting is off.
void WindowStatusTest::title_data()
{
    QTest::addColumn<int>("download");
    QTest::addColumn<int>("upload");
    QTest::addColumn<bool>("speedInTitle");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("idle") << 0 << 0 << true << "";
    QTest::newRow("upload only") << 0 << 2048 << true << "[U: " + Size(2048) + "/s] ";
    QTest::newRow("download only") << 4096 << 0 << true << "[D: " + Size(4096) + "/s] ";
    QTest::newRow("both") << 4096 << 2048 << true << "[D: " + Size(4096) + "/s | U: " + Size(2048) + "/s] ";
    QTest::newRow("speeds switched off") << 4096 << 2048 << false << "";
}

void WindowStatusTest::title()
{
    QFETCH(int, download);
    QFETCH(int, upload);
    QFETCH(bool, speedInTitle);
    QFETCH(QString, prefix);
    world->folder.settings()->setValue("Connection/TitleSpeedInfo", speedInTitle);
    window = world->Open();
    // Zero-speed directions add no task, so they get no part in the prefix. The 1 GiB size keeps
    // each task from completing during the tick.
    if (download)
        WindowFixture::SetSpeed(
            world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1 << 30), download);
    if (upload)
        WindowFixture::SetSpeed(
            world->AddTask(*window, window->ui.UploadList, true, Task::Transferring, 1 << 30), upload);

    window->UpdateSpeeds();

    QCOMPARE(window->windowTitle(), prefix + "Zevra v1.99 beta");
}

// Twenty idle ticks leave the download chart at 13 samples, so an idle chart stops taking samples.
// The hidden upload chart keeps sampling but is trimmed to what its width can draw.
void WindowStatusTest::idleChartStopsAndHiddenChartStaysBounded()
{
    window = world->Open();
    for (int tick = 0; tick < 20; ++tick)
        window->UpdateSpeeds();
    QCOMPARE(window->downloadChart.samples.size(), 13);

    // The upload chart is hidden while the downloads are shown; it still
    // takes every sample, and keeps no more of them than it could draw.
    QVERIFY(window->uploadChartBar->isHidden());
    // A 1 TiB upload cannot finish during the 5000 ticks.
    Task *task = world->AddTask(*window, window->ui.UploadList, true, Task::Transferring, 1LL << 40);
    for (int tick = 0; tick < 5000; ++tick) {
        // The speed varies by tick % 7 KiB, so the samples differ from tick to tick.
        WindowFixture::SetSpeed(task, 50 * 1024 + tick % 7 * 1024);
        window->UpdateSpeeds();
    }
    const PerformanceChart &chart = window->uploadChart;
    QVERIFY(chart.samples.size() > 13);
    // The bound is one sample per sampleStep pixels of width, plus two.
    QVERIFY2(chart.samples.size() <= chart.width() / chart.sampleStep + 2,
        qPrintable(QString::number(chart.samples.size())));
    // Upload ticks add nothing to the idle download chart.
    QCOMPARE(window->downloadChart.samples.size(), 13);
}

// While minimised, the ticks leave every cell as it was. Once the tray popup is marked shown, the
// speed tick writes the rows again.
void WindowStatusTest::minimisedWritesNoCell()
{
    // Without a tray, minimising only minimises; the check below relies on the window staying
    // visible.
    world->tray.available = false;
    window = world->Open();
    Task *task = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 1 << 30, 0);
    // One size tick and one speed tick before minimising fill the cells, so the snapshot holds
    // written values.
    window->UpdateSizes();
    WindowFixture::SetSpeed(task, 8192);
    window->UpdateSpeeds();
    window->setWindowState(Qt::WindowMinimized);
    QVERIFY(window->minimized);
    const QStringList before = Cells(task);

    // Both bytes and speed change, so a tick that wrote anything would change the snapshot.
    task->doneBytes += 300000;
    WindowFixture::SetSpeed(task, 4096);
    window->UpdateSizes();
    window->UpdateSpeeds();
    QCOMPARE(Cells(task), before);
    // Without a tray the window stays minimised, never hidden.
    QVERIFY(window->isVisible());
    QVERIFY(!window->trayIcon.isVisible());

    // The tray popup shows the rows: their speeds are written then.
    window->quickInfoShown = true;
    WindowFixture::SetSpeed(task, 4096);
    window->UpdateSpeeds();
    QVERIFY(Cells(task) != before);
}

// The time left comes from the recent rate, not from the average since the start.
void WindowStatusTest::timeLeftFollowsTheRecentRate_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("recentRate");
    QTest::addColumn<QString>("time"); // in brackets after the size; empty: none
    // 9 MiB of 10 came in the first second; the rest crawls, or stands.
    QTest::newRow("crawling at 11 KB/s") << qint64(10 << 20) << qint64(9 << 20) << qint64(11264)
                                         << Tools::instance()->ReadableTime(93);
    // A rate of 0 gives no time at all, only the size.
    QTest::newRow("standing") << qint64(10 << 20) << qint64(9 << 20) << qint64(0) << QString();
    // Half a second left reads as a second, never as empty brackets.
    QTest::newRow("under a second left") << qint64(300 << 20) << qint64((300 << 20) - (1 << 19)) << qint64(1 << 20)
                                         << Tools::instance()->ReadableTime(1);
    QTest::newRow("nothing left") << qint64(300 << 20) << qint64(300 << 20) << qint64(1 << 20) << QString();
}

void WindowStatusTest::timeLeftFollowsTheRecentRate()
{
    QFETCH(qint64, size);
    QFETCH(qint64, done);
    QFETCH(qint64, recentRate);
    QFETCH(QString, time);
    window = world->Open();
    Task *task = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, size, done);
    // One second elapsed, with 9 MiB done, sets up the contrast between the average and the recent
    // rate.
    task->SetElapsedMs(1000);
    WindowFixture::SetSpeed(task, recentRate);
    window->UpdateSpeeds();
    const QString left = Size(size - done) + (time.isEmpty() ? QString() : " (" + time + ")");
    QCOMPARE(task->activeRow->text(Task::RemainingColumn), left);
    // The status bar's remaining label uses the same text as the row's remaining column.
    QCOMPARE(window->statusLabels.at(RemainingLabel)->text(), "Remaining: " + left);
}

// Typing 1 to 10 stores nothing and stays plain; 0 is stored and shown as "off"; 11 and up is
// stored and drawn red. On the download page, rows with flag 0x01 clamp to the service's 200.
// There, a value above 200 or 0 is shown as 200 and not stored, while a value within 200 is
// stored. The upload page takes 500 unchanged.
void WindowStatusTest::limitBox_data()
{
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<bool>("uploadPage");
    QTest::addColumn<int>("typed");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("red");
    QTest::newRow("5 is on the way") << quint8(0) << false << 5 << QVariant() << 5 << false;
    QTest::newRow("0 is off") << quint8(0) << false << 0 << QVariant(0) << 0 << false;
    QTest::newRow("10 stays plain") << quint8(0) << false << 10 << QVariant() << 10 << false;
    QTest::newRow("11 is a limit") << quint8(0) << false << 11 << QVariant(11) << 11 << true;
    QTest::newRow("free, above the maximum") << quint8(0x01) << false << 500 << QVariant() << 200 << true;
    QTest::newRow("free, within the maximum") << quint8(0x01) << false << 150 << QVariant(150) << 150 << true;
    QTest::newRow("free, off") << quint8(0x01) << false << 0 << QVariant() << 200 << true;
    QTest::newRow("free, uploads are its own") << quint8(0x01) << true << 500 << QVariant(500) << 500 << true;
}

void WindowStatusTest::limitBox()
{
    QFETCH(quint8, flags);
    QFETCH(bool, uploadPage);
    QFETCH(int, typed);
    QFETCH(QVariant, stored);
    QFETCH(int, shown);
    QFETCH(bool, red);
    // The login is stored with the row's flags before the window opens, so the box starts with
    // that account's limits.
    world->StoreLogin(flags);
    // The maximum must be set before Open, since the window reads it when it starts.
    world->service->freeDownloadLimit = 200;
    window = world->Open();
    if (uploadPage)
        window->activeTabs.setCurrentTab(MyTabBar::UploadTab);
    const QString key = uploadPage ? "Connection/UploadSpeedLimit" : "Connection/DownloadSpeedLimit";
    QSettings *settings = world->folder.settings();
    // If the box already holds the value to type, it is moved away first. Setting the same value
    // again would emit no change, and nothing would be handled.
    if (window->limitBox.value() == typed)
        window->limitBox.setValue(typed + 50);
    // The key is cleared only after the move away, so any value read later was stored by the typed
    // change alone.
    settings->remove(key);

    window->limitBox.setValue(typed);

    QCOMPARE(settings->value(key), stored);
    QCOMPARE(window->limitBox.value(), shown);
    QCOMPARE(window->limitBox.styleSheet().contains("red"), red);
    if (shown == 0)
        QCOMPARE(window->limitBox.text(), QString("off"));
}

// On the upload page the button resets only uploadsDone and writes only the upload shutdown key.
// With no key stored, the clipboard button starts checked, and a click stores false.
void WindowStatusTest::shutdownButtonResetsItsDirectionOnly()
{
    window = world->Open();
    window->activeTabs.setCurrentTab(MyTabBar::UploadTab);
    Global::ProgramState.downloadsDone = 3;
    Global::ProgramState.uploadsDone = 4;

    window->shutdownButton.click();

    QCOMPARE(Global::ProgramState.uploadsDone, 0);
    QCOMPARE(Global::ProgramState.downloadsDone, 3);
    QSettings *settings = world->folder.settings();
    QCOMPARE(settings->value("Shutdown/UploadShutdownEnabled").toBool(), true);
    // The download key is never written, not even as false.
    QVERIFY(!settings->contains("Shutdown/DownloadShutdownEnabled"));
    // The tip names what will happen, which the settings dialog shows too.
    QCOMPARE(window->shutdownButton.toolTip(), QString("After upload all files close Zevra."));

    // Never written, the clipboard button shows the watching on.
    QVERIFY(window->clipboardButton.isChecked());
    window->clipboardButton.click();
    QCOMPARE(settings->value("Main/LookForHashcodeInClipboard").toBool(), false);
}

// Switching to the uploaded page changes the stored active tab and nothing else. Shutdown and
// clipboard state are read from settings, not written.
void WindowStatusTest::tabSwitchStoresOnlyTheTab()
{
    QSettings *settings = world->folder.settings();
    settings->setValue("Shutdown/UploadShutdownEnabled", true);
    settings->setValue("Shutdown/UploadShutdownFiles", 2);
    settings->setValue("Shutdown/UploadShutdownAction", 3);
    window = world->Open();
    // A first start writes no button key, and shows the watching on.
    QVERIFY(!settings->contains("Main/LookForHashcodeInClipboard"));
    QVERIFY(window->clipboardButton.isChecked());
    Global::ProgramState.uploadsDone = 1;
    // A snapshot of every key is taken after opening, so keys written at start-up do not count as
    // changes made by the switch.
    QHash<QString, QVariant> before = world->SettingsSnapshot();

    window->activeTabs.setCurrentTab(MyTabBar::UploadTab);
    window->finishedTabs.setCurrentTab(MyTabBar::UploadedTab);

    // Index 3 is the uploaded page. Selecting a tab in finishedTabs clears the selection in
    // activeTabs.
    QCOMPARE(window->ui.tabWidget->currentIndex(), 3);
    QVERIFY(window->activeTabs.currentTab() == MyTabBar::NoTab);
    QVERIFY(window->shutdownButton.isChecked());
    // The tooltip is built from the stored files count and action of the upload shutdown settings.
    QCOMPARE(window->shutdownButton.toolTip(), QString("After upload 2 files hibernate computer."));
    QCOMPARE(Global::ProgramState.uploadsDone, 1);
    QHash<QString, QVariant> after = world->SettingsSnapshot();
    // take() removes the active tab from the after snapshot, so the remaining keys must match the
    // before snapshot exactly.
    QCOMPARE(after.take("Main/ActiveTab").toInt(), 3);
    before.remove("Main/ActiveTab");
    QCOMPARE(after, before);
}

// A bar is shown on its own page when its display key is set. It stays visible elsewhere only when
// its always-visible key is also set. Both finished pages hide bars without that key.
void WindowStatusTest::chartBarsByTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("keys"); // the chart keys set true, the others false
    QTest::addColumn<bool>("shownBefore"); // both bars
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("upload");
    const QString dl = "Connection/DisplayDownloadSpeedChart";
    const QString ul = "Connection/DisplayUploadSpeedChart";
    const QString dlAlways = "Connection/DownloadSpeedChartAlwaysVisible";
    const QString ulAlways = "Connection/UploadSpeedChartAlwaysVisible";
    QTest::newRow("downloads show theirs") << 0 << QStringList { dl, ul } << false << true << false;
    QTest::newRow("downloads, chart off") << 0 << QStringList { ul } << false << false << false;
    QTest::newRow("downloads hide the upload chart") << 0 << QStringList { dl, ul } << true << true << false;
    QTest::newRow("downloads, upload chart kept") << 0 << QStringList { dl, ul, ulAlways } << true << true << true;
    QTest::newRow("uploads") << 1 << QStringList { dl, ul } << true << false << true;
    QTest::newRow("uploads, download chart kept") << 1 << QStringList { dl, ul, dlAlways } << true << true << true;
    QTest::newRow("downloaded") << 2 << QStringList { dl, ul } << true << false << false;
    QTest::newRow("uploaded, both kept") << 3 << QStringList { dl, ul, dlAlways, ulAlways } << true << true << true;
}

void WindowStatusTest::chartBarsByTab()
{
    QFETCH(int, tab);
    QFETCH(QStringList, keys);
    QFETCH(bool, shownBefore);
    QFETCH(bool, download);
    QFETCH(bool, upload);
    window = world->Open();
    // From another tab, so that every row switches.
    window->activeTabs.setCurrentTab(tab == 1 ? MyTabBar::DownloadTab : MyTabBar::UploadTab);
    QSettings *settings = world->folder.settings();
    for (const char *key : { "Connection/DisplayDownloadSpeedChart", "Connection/DisplayUploadSpeedChart",
             "Connection/DownloadSpeedChartAlwaysVisible", "Connection/UploadSpeedChartAlwaysVisible" })
        settings->setValue(key, keys.contains(key));
    // Both bars are forced to the row's starting state, so the checks show what the switch itself
    // hid or showed.
    window->downloadChartBar->setVisible(shownBefore);
    window->uploadChartBar->setVisible(shownBefore);

    (tab < 2 ? window->activeTabs : window->finishedTabs).setCurrentTab(MyTabBar::TabName(tab));

    QCOMPARE(window->ui.tabWidget->currentIndex(), tab);
    QCOMPARE(!window->downloadChartBar->isHidden(), download);
    QCOMPARE(!window->uploadChartBar->isHidden(), upload);
}

// Traces the files, remaining and speed labels through a full update, then a selection, then the
// downloaded page.
void WindowStatusTest::filesLabel()
{
    window = world->Open();
    MyListWidget *downloads = window->ui.DownloadList;
    world->AddTask(*window, downloads, false, Task::Queued, 1000, 100);
    world->AddTask(*window, downloads, false, Task::Queued, 3000);
    Task *running = world->AddTask(*window, downloads, false, Task::Transferring, 5000, 1000);
    world->AddTask(*window, window->ui.DownloadedList, false, Task::Done, 7000, 7000);
    QLabel *files = window->statusLabels.at(FilesLabel);
    QLabel *remaining = window->statusLabels.at(RemainingLabel);

    // Two queued files of 1000 and 3000 give 4000. The remaining total is 900 + 3000 + 4000 lacked
    // by the running task = 7900. The finished task counts in neither.
    window->UpdateStatusBar(Zevra::FullUpdate);
    QCOMPARE(files->text(), "Files in queue: 2 (" + Size(4000) + ")");
    // With what the running one still lacks.
    QCOMPARE(remaining->text(), "Remaining: " + Size(7900));
    QCOMPARE(window->statusLabels.at(SpeedLabel)->text(), "Download speed: " + Size(0) + "/s");

    // A selected running task is counted once: the speed tick brings it.
    downloads->clearSelection();
    running->activeRow->setSelected(true);
    // The speed update brings the running task's figures as its arguments (4000 bytes lacked).
    // With only that task selected, it is not added a second time, so the remaining text is 4000
    // followed by a time.
    window->UpdateStatusBar(Zevra::SpeedUpdate, 1000, 4000);
    QCOMPARE(files->text(), "Selected files: 1 (" + Size(5000) + ")");
    QVERIFY(remaining->text().startsWith("Remaining: " + Size(4000) + " ("));

    // The finished page counts its own list, shows nothing remaining and leaves the limit label
    // without a value.
    window->finishedTabs.setCurrentTab(MyTabBar::DownloadedTab);
    QCOMPARE(files->text(), "Downloaded: 1 (" + Size(7000) + ")");
    QCOMPARE(remaining->text(), "Remaining: " + Size(0));
    QCOMPARE(window->statusLabels.at(LimitLabel)->text(), QString("Download speed limit:"));
}

void WindowStatusTest::filesLabelKeepsToItsList_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<qint64>("size");

    // Each row expects the single queued or finished file of that page's direction. Running and
    // paused tasks are not counted.
    QTest::newRow("downloads") << int(MyTabBar::DownloadTab) << "Files in queue: " << qint64(1000);
    QTest::newRow("uploads") << int(MyTabBar::UploadTab) << "Files in queue: " << qint64(3000);
    QTest::newRow("downloaded") << int(MyTabBar::DownloadedTab) << "Downloaded: " << qint64(7000);
    QTest::newRow("uploaded") << int(MyTabBar::UploadedTab) << "Uploaded: " << qint64(11000);
}

// With nothing selected each page counts one file: the queued or finished
// one of its own direction.
void WindowStatusTest::filesLabelKeepsToItsList()
{
    QFETCH(int, tab);
    QFETCH(QString, prefix);
    QFETCH(qint64, size);

    window = world->Open();
    world->AddTask(*window, window->ui.DownloadList, false, Task::Queued, 1000);
    // This queued upload is the upload page's one file; the paused 13000 beside it is not counted.
    world->AddTask(*window, window->ui.UploadList, true, Task::Queued, 3000);
    world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, 5000, 1000);
    world->AddTask(*window, window->ui.UploadList, true, Task::Paused, 13000);
    world->AddTask(*window, window->ui.DownloadedList, false, Task::Done, 7000, 7000);
    world->AddTask(*window, window->ui.UploadedList, true, Task::Done, 11000, 11000);

    (tab < 2 ? window->activeTabs : window->finishedTabs).setCurrentTab(MyTabBar::TabName(tab));
    QCOMPARE(window->statusLabels.at(FilesLabel)->text(), prefix + "1 (" + Size(size) + ")");
}

// From 2 files of 4000, each change is traced. Starting one leaves 3000. Queuing the paused 5000
// gives 3 files, 9000. Adding the 2000 task back to the collection gives 3 files, 6000. Deleting
// or removing the first leaves 3000. The upload page shows only its own 11000.
void WindowStatusTest::filesLabelFollowsTheQueue_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("size");

    QTest::newRow("nothing") << "" << 2 << qint64(4000);
    QTest::newRow("a queued download starts") << "start" << 1 << qint64(3000);
    QTest::newRow("a paused one is queued") << "queue" << 3 << qint64(9000);
    QTest::newRow("a download with its row joins") << "join" << 3 << qint64(6000);
    QTest::newRow("a queued row goes") << "row" << 1 << qint64(3000);
    QTest::newRow("a queued download leaves") << "remove" << 1 << qint64(3000);
    QTest::newRow("the uploads are shown") << "tab" << 1 << qint64(11000);
}

// The speed tick's label follows every change of the queue between ticks.
void WindowStatusTest::filesLabelFollowsTheQueue()
{
    QFETCH(QString, change);
    QFETCH(int, files);
    QFETCH(qint64, size);

    window = world->Open();
    MyListWidget *downloads = window->ui.DownloadList;
    Task *first = world->AddTask(*window, downloads, false, Task::Queued, 1000);
    world->AddTask(*window, downloads, false, Task::Queued, 3000);
    Task *paused = world->AddTask(*window, downloads, false, Task::Paused, 5000);
    world->AddTask(*window, window->ui.UploadList, true, Task::Queued, 11000);
    // The task has a row but is taken out of the tasks collection, so the label must ignore it
    // until the "join" row appends it again.
    Task *joining = world->AddTask(*window, downloads, false, Task::Queued, 2000);
    Tasks::instance()->tasks.removeOne(joining);
    QLabel *label = window->statusLabels.at(FilesLabel);
    // The first update fixes the starting figure, so the second one shows what the change alone
    // did.
    window->UpdateStatusBar(Zevra::SpeedUpdate);
    QCOMPARE(label->text(), "Files in queue: 2 (" + Size(4000) + ")");

    if (change == "start")
        first->status = Task::Starting;
    else if (change == "queue")
        paused->status = Task::Queued;
    else if (change == "join")
        Tasks::instance()->tasks.append(joining);
    else if (change == "row")
        first->DeleteWholeRow(Task::ActiveRow, false);
    else if (change == "remove")
        Tasks::instance()->RemoveFromList(first, true);
    else if (change == "tab")
        window->activeTabs.setCurrentTab(MyTabBar::UploadTab);
    window->UpdateStatusBar(Zevra::SpeedUpdate);
    QCOMPARE(label->text(), "Files in queue: " + QString::number(files) + " (" + Size(size) + ")");
}

void WindowStatusTest::statusBarFollowsTheRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("none") << "";
    QTest::newRow("a paused download is queued") << "queue";
    QTest::newRow("a queued download is paused") << "pause";
    QTest::newRow("a queued download fails") << "fail";
    QTest::newRow("a download joins the queue") << "add";
    QTest::newRow("the running download moves on") << "move";
}

// The status bar's figures are those of the rows, as they stand after a
// change of the queue, before any speed tick: what the running transfer
// moves at, and what every unfinished row still lacks, paused and failed
// ones included. Rows that do not run show no speed.
void WindowStatusTest::statusBarFollowsTheRows()
{
    QFETCH(QString, change);
    window = world->Open();
    // Only what the test drives moves the figures.
    window->speedTimer.stop();
    window->sizeTimer.stop();
    MyListWidget *downloads = window->ui.DownloadList;
    Task *running = world->AddTask(*window, downloads, false, Task::Transferring, 50 << 20, 10 << 20);
    Task *queued = world->AddTask(*window, downloads, false, Task::Queued, 20 << 20);
    Task *paused = world->AddTask(*window, downloads, false, Task::Paused, 30 << 20, 5 << 20);
    world->AddTask(*window, window->ui.DownloadedList, false, Task::Done, 7 << 20, 7 << 20);
    // Stopped rows are displayed as stopped, so their speed cells start empty.
    for (Task *task : { queued, paused })
        task->ShowStopped();
    WindowFixture::SetSpeed(running, 100 * 1024);
    // One speed tick writes the running row's speed, which the speed label must repeat.
    window->UpdateSpeeds();
    // Lets pending events run, so the labels start from a settled state.
    QCoreApplication::processEvents();

    if (change == "queue")
        paused->Queue();
    else if (change == "pause")
        queued->Pause();
    else if (change == "fail")
        queued->Transfer().handleError(AbstractProvider::ConnectionError);
    else if (change == "add")
        world->AddTask(*window, downloads, false, Task::Queued, 9 << 20, 1 << 20);
    else if (change == "move")
        running->doneBytes += 3 << 20;
    // A change of bytes alone needs a size tick; the queue changes are handled by pending events,
    // which processEvents lets run.
    if (change == "move")
        window->UpdateSizes();
    else
        QCoreApplication::processEvents();

    int files = 0;
    qint64 total = 0;
    qint64 left = 0;
    for (const Task *task : qAsConst(Tasks::instance()->tasks)) {
        // Tasks without a row are left out of every figure.
        if (!task->activeRow)
            continue;
        if (task->status == Task::Queued) {
            ++files;
            total += task->hashcode().fileSize;
        }
        // Every row's missing bytes count toward the remaining total, paused and failed ones
        // included.
        left += task->hashcode().fileSize - qint64(task->doneBytes);
        if (task != running)
            QCOMPARE(task->activeRow->text(Task::SpeedColumn), QString());
    }
    QCOMPARE(window->statusLabels.at(FilesLabel)->text(),
        "Files in queue: " + QString::number(files) + " (" + Size(total) + ")");
    QCOMPARE(window->statusLabels.at(RemainingLabel)->text(),
        "Remaining: " + Task::RemainingText(left, double(running->lastSpeed)));
    QCOMPARE(
        window->statusLabels.at(SpeedLabel)->text(), "Download speed: " + running->activeRow->text(Task::SpeedColumn));
}

void WindowStatusTest::selectionFollowsItsTasks_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("totalMiB");
    QTest::addColumn<int>("leftMiB");

    // With none changed: 3 selected files of 50 + 20 + 30 = 100 MiB. Left is 40 + 8 for the two
    // running transfers, plus 20 + 25 lacked by the selected others = 93.
    QTest::newRow("none") << "" << 3 << 100 << 93;
    // Once finished, the first selected task lacks nothing and no longer runs: 8 + 20 + 25 = 53.
    QTest::newRow("the running one ends") << "finish" << 3 << 100 << 53;
    QTest::newRow("the running one fails") << "fail" << 3 << 100 << 93;
    QTest::newRow("the running one is paused") << "pause" << 3 << 100 << 93;
    QTest::newRow("the queued one starts") << "start" << 3 << 100 << 93;
    // Without its row the queued task drops out: 2 files, 80 MiB, 93 − 20 = 73 left.
    QTest::newRow("the queued one's row goes") << "row" << 2 << 80 << 73;
    // Both rows of the paused task go: 2 files, 70 MiB, 93 − 25 = 68 left.
    QTest::newRow("the paused one leaves") << "remove" << 2 << 70 << 68;
    QTest::newRow("the queued one is deselected") << "deselect" << 2 << 80 << 73;
    // The 9 MiB queued task is added: 4 files, 109 MiB, 102 left.
    QTest::newRow("another is selected") << "select" << 4 << 109 << 102;
}

// With rows selected, the 100 ms tick's files and remaining figures are
// those of the selected tasks as they are now, after any of them changed.
// The bytes left are those of every running transfer of the direction and
// those the other selected tasks still lack.
void WindowStatusTest::selectionFollowsItsTasks()
{
    QFETCH(QString, change);
    QFETCH(int, files);
    QFETCH(int, totalMiB);
    QFETCH(int, leftMiB);
    constexpr qint64 MiB = 1 << 20;

    window = world->Open();
    // Only what the test drives moves the figures.
    window->speedTimer.stop();
    window->sizeTimer.stop();
    MyListWidget *downloads = window->ui.DownloadList;
    Task *running = world->AddTask(*window, downloads, false, Task::Transferring, 50 * MiB, 10 * MiB);
    Task *queued = world->AddTask(*window, downloads, false, Task::Queued, 20 * MiB);
    Task *paused = world->AddTask(*window, downloads, false, Task::Paused, 30 * MiB, 5 * MiB);
    // Unselected: one more running, so that the tick goes on, and one queued.
    world->AddTask(*window, downloads, false, Task::Transferring, 10 * MiB, 2 * MiB);
    Task *other = world->AddTask(*window, downloads, false, Task::Queued, 9 * MiB);
    for (Task *task : { running, queued, paused })
        task->activeRow->setSelected(true);
    QLabel *label = window->statusLabels.at(FilesLabel);
    QLabel *remaining = window->statusLabels.at(RemainingLabel);
    // One tick fixes the starting figures before any change.
    window->UpdateSizes();
    QCOMPARE(label->text(), "Selected files: 3 (" + Size(100 * MiB) + ")");

    if (change == "finish") {
        // The task is marked complete by setting doneBytes to the file size, before it is made
        // inactive and marked done.
        running->doneBytes = quint64(running->hashcode().fileSize);
        running->SetActive(false);
        running->status = Task::Done;
    } else if (change == "fail") {
        running->SetActive(false);
        running->status = Task::Failed;
    } else if (change == "pause") {
        // Its transfer has stopped moving data.
        running->SetActive(false);
        running->Pause(Task::PauseImmediate);
    } else if (change == "start") {
        queued->status = Task::Transferring;
        queued->SetActive(true);
    } else if (change == "row") {
        queued->DeleteWholeRow(Task::ActiveRow, false);
    } else if (change == "remove") {
        paused->DeleteWholeRow(Task::BothRows, true);
    } else if (change == "deselect") {
        queued->activeRow->setSelected(false);
    } else if (change == "select") {
        other->activeRow->setSelected(true);
    }
    // The tick itself, before the queue's change is told.
    window->UpdateSizes();
    QCOMPARE(label->text(), "Selected files: " + QString::number(files) + " (" + Size(totalMiB * MiB) + ")");
    // The expected text uses a rate of 0.
    QCOMPARE(remaining->text(), "Remaining: " + Task::RemainingText(leftMiB * MiB, 0));
}

void WindowStatusTest::accountLabel_data()
{
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<int>("expiryDays");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expiryInTip");
    QTest::addColumn<bool>("pointsInTip");
    // The green amount is the transfer left on the account, taken from the record.
    const QString transfer = "Transfer left: <b style=\"color: green;\">" + Size(5000000000LL) + "</b>";
    QTest::newRow("premium") << quint8(0x02) << 1 << transfer << true << true;
    // An expiry date in the past leaves the expiry line out of the tooltip.
    QTest::newRow("premium, expired") << quint8(0x02) << -1 << transfer << false << true;
    QTest::newRow("premium out of transfer") << quint8(0x03) << 1 << "Limited account" << true << true;
    QTest::newRow("free") << quint8(0x01) << 1 << "Free account" << false << true;
    QTest::newRow("anonymous") << quint8(0x05) << 1 << "Free account" << false << false;
}

void WindowStatusTest::accountLabel()
{
    QFETCH(quint8, flags);
    QFETCH(int, expiryDays);
    QFETCH(QString, text);
    QFETCH(bool, expiryInTip);
    QFETCH(bool, pointsInTip);
    // The record's expiry date is set relative to today, so the expired and valid rows do not
    // depend on the day the test runs.
    StandinLoginService::AccountRecord account = WindowFixture::Record("secret", flags);
    account.expiryDate = QDate::currentDate().addDays(expiryDays);
    world->service->AddAccount("jan", account);
    world->StoreLogin(flags);
    world->service->AddAccount("jan", account);
    // The label is built while the window opens, from the stored login and the account record.
    window = world->Open();
    const QLabel *label = window->statusLabels.at(AccountLabel);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->toolTip().contains("Premium account expires"), expiryInTip);
    QCOMPARE(label->toolTip().contains("Collected points: <b style=\"color: green;\">77</b>"), pointsInTip);
}

// Fills the download list with running transfers of varied sizes and speeds, then saves a picture
// of the window.
void WindowStatusTest::screenshot()
{
    world->StoreLogin(0x02);
    window = world->Open();
    window->resize(1280, 551);
    // Each task starts with its size / (i + 2) done, which gives different progress per row.
    const qint64 sizes[] = { 700LL << 20, 4LL << 30, 90LL << 20, 1200LL << 20 };
    for (int i = 0; i < 4; ++i) {
        Task *task
            = world->AddTask(*window, window->ui.DownloadList, false, Task::Transferring, sizes[i], sizes[i] / (i + 2));
        task->setTableStatus(Task::Transferring, QString());
        WindowFixture::SetSpeed(task, (300 + 150 * i) * 1024);
    }
    world->AddTask(*window, window->ui.DownloadList, false, Task::Queued, 2LL << 30)
        ->setTableStatus(Task::Queued, QString());
    Task *upload = world->AddTask(*window, window->ui.UploadList, true, Task::Transferring, 300LL << 20, 100LL << 20);
    // Forty ticks with bytes and speeds changing fill the charts with varied samples.
    for (int tick = 0; tick < 40; ++tick) {
        for (Task *task : Tasks::instance()->tasks) {
            if (task->isActive()) {
                task->doneBytes += quint64((200 + tick % 9 * 40) * 1024 * 2);
                // The speed varies with both the tick and the task id, within 200 to 499 KiB/s.
                WindowFixture::SetSpeed(task, (200 + (tick * 37 + task->id * 11) % 300) * 1024);
            }
        }
        window->UpdateSizes();
        window->UpdateSpeeds();
    }
    Q_UNUSED(upload);
    // Pending paint events run first, so the saved picture shows the final state.
    QApplication::processEvents();
    QVERIFY(!SaveScreenshot(window.get(), "window-transfers").isEmpty());
}

QTEST_MAIN(WindowStatusTest)
#include "tst_windowstatus.moc"
