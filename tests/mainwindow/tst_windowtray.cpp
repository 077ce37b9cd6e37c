// The main window in the tray: the popup opened and closed, by hand and by
// hovering the tray icon, the icon's clicks, balloons, the after-transfer
// warning, and how each pair of lists is set up.
#include "WindowFixture.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Tools.h"
#include "dialogs/ShutdownWarning.h"
#include "mainwindow/Zevra.h"
#include "transfer/Tasks.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/QuickInfo.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

class WindowTrayTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void popupOpensOnce();
    void hoverOpensAndLeavingCloses();
    void restingTickWatchesTheTray();
    void iconActivated_data();
    void iconActivated();
    void balloonOnlyFromTheTray();
    void shutdownActionOpensItsWarning();
    void setupLists_data();
    void setupLists();
    void filesDropped_data();
    void filesDropped();

private:
    // Minimises the window into the played tray and lets a speed tick
    // find the icon.
    void IntoTray();

    std::unique_ptr<WindowFixture> world;
    std::unique_ptr<Zevra> window;
};

void WindowTrayTest::init()
{
    world = std::make_unique<WindowFixture>();
    QSettings *settings = world->folder.settings();
    settings->setValue("Notify/ShowWhenHovered", true);
    settings->setValue("Notify/CloseTimer", false);
    window = world->Open();
}

void WindowTrayTest::cleanup()
{
    window.reset();
    world.reset();
}

void WindowTrayTest::IntoTray()
{
    window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY_WITH_TIMEOUT(window->trayIcon.isVisible(), 2000);
    QVERIFY(window->isHidden());
    window->UpdateSpeeds();
    QCOMPARE(window->trayIconRect, world->tray.iconRect);
}

void WindowTrayTest::popupOpensOnce()
{
    window->ShowQuickInfo(true);
    QPointer<QuickInfo> first = window->quickInfo;
    window->ShowQuickInfo(true);
    QVERIFY(first);
    QCOMPARE(window->quickInfo.data(), first.data());
    QCOMPARE(window->findChildren<QuickInfo *>().size() + int(QApplication::topLevelWidgets().count(first)), 1);
    QVERIFY(DesktopTools::instance()->widgets.contains(first.data()));

    // Closed by its own means (a click, its timer): the window's record
    // lets go at once, and the popup is gone after the event loop turns.
    first->close();
    QVERIFY(!window->quickInfo);
    QVERIFY(!window->quickInfoShown);
    QTRY_VERIFY_WITH_TIMEOUT(!first, 2000);
    window->ShowQuickInfo(true);
    QVERIFY(window->quickInfo);
    QVERIFY(!DesktopTools::instance()->widgets.contains(QPointer<QWidget>()));
    window->ShowQuickInfo(false);
    QVERIFY(!window->quickInfo);
}

void WindowTrayTest::hoverOpensAndLeavingCloses()
{
    IntoTray();
    FakeTray &tray = world->tray;

    tray.cursor = tray.iconRect.center();
    window->UpdateSizes();
    QTRY_VERIFY_WITH_TIMEOUT(window->quickInfo, 2000);
    QVERIFY(window->popupByHover);
    tray.cursor = QPoint(10, 500);
    window->UpdateSizes();
    QVERIFY(!window->quickInfo);
    QVERIFY(!window->popupByHover);

    // Resting shorter than the delay opens nothing.
    tray.cursor = tray.iconRect.center();
    window->UpdateSizes();
    tray.cursor = QPoint(10, 500);
    window->UpdateSizes();
    QTest::qWait(200);
    QVERIFY(!window->quickInfo);

    // A popup opened by hand stays when the mouse leaves.
    window->ShowQuickInfo(true);
    tray.cursor = tray.iconRect.center();
    window->UpdateSizes();
    QTest::qWait(200);
    tray.cursor = QPoint(10, 500);
    window->UpdateSizes();
    QVERIFY(window->quickInfo);
    window->ShowQuickInfo(false);

    // Quitting stops the checks.
    Global::ProgramState.quitting = true;
    tray.cursor = tray.iconRect.center();
    window->UpdateSizes();
    QTest::qWait(200);
    QVERIFY(!window->quickInfo);
    QVERIFY(!window->hoverPending);
}

void WindowTrayTest::restingTickWatchesTheTray()
{
    // Nothing moves and no icon is watched: the 100 ms tick rests.
    window->UpdateSizes();
    QVERIFY(!window->sizeTimer.isActive());

    // In the tray it runs again, and a resting cursor opens the popup with
    // no transfer under way.
    IntoTray();
    QVERIFY(window->sizeTimer.isActive());
    world->tray.cursor = world->tray.iconRect.center();
    QTRY_VERIFY_WITH_TIMEOUT(window->quickInfo, 2000);
    world->tray.cursor = QPoint(10, 500);
    QTRY_VERIFY_WITH_TIMEOUT(!window->quickInfo, 2000);
}

void WindowTrayTest::iconActivated_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("middleClickKey");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("popup");
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true << true << false;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << true << false << true;
    QTest::newRow("middle click switched off") << int(QSystemTrayIcon::MiddleClick) << false << false << false;
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << true << false << false;
    QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << true << false << false;
}

void WindowTrayTest::iconActivated()
{
    QFETCH(int, reason);
    QFETCH(bool, middleClickKey);
    QFETCH(bool, restored);
    QFETCH(bool, popup);
    world->folder.settings()->setValue("Notify/NotifyOnMMB", middleClickKey);
    IntoTray();

    window->iconActivated(QSystemTrayIcon::ActivationReason(reason));

    QCOMPARE(window->isVisible(), restored);
    QCOMPARE(window->trayIcon.isVisible(), !restored);
    QCOMPARE(bool(window->quickInfo), popup);
    if (popup) {
        // The same click closes it again.
        window->iconActivated(QSystemTrayIcon::ActivationReason(reason));
        QVERIFY(!window->quickInfo);
    }
}

void WindowTrayTest::balloonOnlyFromTheTray()
{
    emit Tasks::instance()->signalMessage("Download finished", "file.bin");
    QVERIFY(world->tray.balloons.isEmpty());

    IntoTray();
    emit Tasks::instance()->signalMessage("Download finished", "file.bin");
    QCOMPARE(world->tray.balloons.size(), 1);
    QCOMPARE(world->tray.balloons.first().title, QString("Download finished"));
    QCOMPARE(world->tray.balloons.first().text, QString("file.bin"));
    QCOMPARE(world->tray.balloons.first().timeoutMs, 10000);
}

void WindowTrayTest::shutdownActionOpensItsWarning()
{
    emit Tasks::instance()->signalShutdown(1);
    const QList<ShutdownWarning *> warnings = window->findChildren<ShutdownWarning *>();
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first()->isVisible());
    QVERIFY(!warnings.first()->isModal());
    QPointer<ShutdownWarning> warning = warnings.first();
    warning->reject();
    QTRY_VERIFY_WITH_TIMEOUT(!warning, 2000);
}

void WindowTrayTest::setupLists_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("acceptsFiles");
    QTest::addColumn<bool>("reorders");
    QTest::addColumn<bool>("dragAndDrop");
    QTest::addColumn<QList<int>>("widths");
    const QList<int> active { 240, 70, 70, 70, 64, 110, 130 };
    const QList<int> finished { 400, 70, 80, 80, 115, 400 };
    QTest::newRow("downloads") << "DownloadList" << false << true << true << active;
    QTest::newRow("uploads") << "UploadList" << true << true << true << active;
    QTest::newRow("downloaded") << "DownloadedList" << false << false << false << finished;
    QTest::newRow("uploaded") << "UploadedList" << false << false << false << finished;
}

void WindowTrayTest::setupLists()
{
    QFETCH(QString, list);
    QFETCH(bool, acceptsFiles);
    QFETCH(bool, reorders);
    QFETCH(bool, dragAndDrop);
    QFETCH(QList<int>, widths);
    auto *widget = window->findChild<MyListWidget *>(list);
    QVERIFY(widget);
    QCOMPARE(widget->acceptFiles, acceptsFiles);
    QCOMPARE(widget->allowReorder, reorders);
    QCOMPARE(widget->dragEnabled(), dragAndDrop);
    QVERIFY(widget->styleSheet().contains("QTreeWidget::item { height: 21px; }"));
    // A running list's Status column takes what the window leaves it, and
    // shows its common texts whole, which the window look test checks.
    // The columns of sizes, speeds, times and dates are fitted to their
    // figures, which the window look test checks too, the running lists'
    // names start at two fifths of theirs, and their progress bars are as
    // wide as their headers need, at least; the others keep these widths.
    const bool running = widths.size() == 7;
    if (running) {
        QCOMPARE(widget->header()->sectionResizeMode(Task::StatusColumn), QHeaderView::Stretch);
        QVERIFY(!widget->header()->stretchLastSection());
    }
    for (int column = 0; column < widths.size() - 1; ++column) {
        const bool figures = column >= 1 && column <= (running ? 3 : 4);
        if (running && column == Task::StatusColumn)
            continue;
        if (running && column == Task::NameColumn)
            QVERIFY(widget->columnWidth(column) >= widths.at(column) * 2 / 5);
        else if (running && column == Task::ProgressColumn)
            QVERIFY(widget->columnWidth(column) >= widths.at(column));
        else if (!figures)
            QCOMPARE(widget->columnWidth(column), widths.at(column));
    }
    QVERIFY(DesktopTools::instance()->widgets.contains(widget));
    QVERIFY(DesktopTools::instance()->widgets.contains(widget->header()));

    // The keys of the lists reach the window's filter.
    QSignalSpy keys(&window->keyFilter, &KeyEventFilter::KeyPressed);
    QTest::keyClick(widget, Qt::Key_Delete);
    QCOMPARE(keys.count(), 1);
}

void WindowTrayTest::filesDropped_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("taken");
    QTest::newRow("uploads") << "UploadList" << true;
    QTest::newRow("downloads") << "DownloadList" << false;
    QTest::newRow("downloaded") << "DownloadedList" << false;
}

void WindowTrayTest::filesDropped()
{
    QFETCH(QString, list);
    QFETCH(bool, taken);
    auto *widget = window->findChild<MyListWidget *>(list);
    QSignalSpy dropped(widget, &MyListWidget::filesDropped);
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(world->folder.dataHome() + "/file.bin") });
    // As the desktop delivers a drop: it enters, moves, and is let go.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &enter);
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &move);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget->viewport(), &drop);
    QCOMPARE(dropped.count(), taken ? 1 : 0);
}

QTEST_MAIN(WindowTrayTest)
#include "tst_windowtray.moc"
