// The tab bars above the lists, the hover fades of menus and tool buttons,
// and the small tool-bar widgets.
#include "core/Global.h"
#include "core/Tools.h"
#include "support/ProgramState.h"
#include "support/Screenshot.h"
#include "support/TestDataFolder.h"
#include "support/UrlCapture.h"
#include "widgets/Animator.h"
#include "widgets/HoverPixmap.h"
#include "widgets/MyHoverLabel.h"
#include "widgets/MyHoverMenu.h"
#include "widgets/MyTabBar.h"
#include "widgets/MyToolButton.h"
#include "widgets/MyToolSeparator.h"
#include "widgets/StatusToolBar.h"
#include "widgets/TabsStretch.h"
#include "widgets/ToolBarSpacer.h"
#include "widgets/ToolBarStretch.h"
#include "widgets/TransparentToolBar.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Runs every hover fade under `owner` to its end at once, as if its time had
// passed, and lets the finished animations delete themselves.
void finishFades(QObject *owner)
{
    // findChildren searches the whole tree under owner, so fades held by pictures under actions
    // under a window are all reached; setting each one's time to its total duration applies its
    // end value at once.
    for (Animator *animation : owner->findChildren<Animator *>())
        animation->setCurrentTime(animation->totalDuration());
    // Outside a running event loop, deleteLater calls stay queued; naming DeferredDelete
    // explicitly flushes them here, so later findChildren checks no longer see the finished fades.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives the single fade under a picture, or null when it has none or several, so a test can
// require that exactly one fade is running.
Animator *onlyFade(HoverPixmap *pixmap)
{
    const QList<Animator *> fades = pixmap->findChildren<Animator *>();
    return fades.size() == 1 ? fades.first() : nullptr;
}

// The tab bars as the main window fills them for the account's rights.
void addTabs(MyTabBar &bar, quint32 rights)
{
    // The download tab is added before the upload tab, so with both rights index 0 is the download
    // tab; with upload rights alone, index 0 is the upload tab. The labels depend on whether the
    // bar is the active pair.
    if (rights & Account::MayDownload)
        bar.addTab(QIcon(QStringLiteral(":/Zevra/tab_download")), bar.activePair ? "Downloads" : "Downloaded");
    if (rights & Account::MayUpload)
        bar.addTab(QIcon(QStringLiteral(":/Zevra/tab_upload")), bar.activePair ? "Uploads" : "Uploaded");
}

// The image is filled with background first, so any pixel the widget leaves unpainted keeps that
// colour; the tests use this to tell drawn areas from transparent ones.
QImage renderOn(QWidget *widget, const QColor &background)
{
    // Polishing first makes sure style, palette and font are applied before the widget is painted
    // into the image.
    widget->ensurePolished();
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(background);
    // An empty region renders the whole widget, and passing only DrawChildren leaves out the
    // window background, so no autofill hides the background colour.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
} // namespace

// Qt Test runs each private slot as a test function, calling init before it and cleanup after it;
// a slot ending in _data supplies the rows for the slot of the same name.
class TabsAndMenusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabsFollowRights_data();
    void tabsFollowRights();
    void otherPairUnselects();
    void tabBarPaints_data();
    void tabBarPaints();
    void tabBorderRoundness();
    void tallerTabsUnderSomeStyles();

    void hoverFadeStartAndEnd();
    void hoverWithoutTwinOrName();
    void menuFadesHoveredEntries();
    void cloneTriggersSource();
    void menuOpenedManyTimesDoesNotGrow();

    void toolButtonClicks_data();
    void toolButtonClicks();
    void separatorFollowsToolBar();
    void separatorColours_data();
    void separatorColours();
    void statusBarFrame();
    void hoverLabel_data();
    void hoverLabel();
    void tabsStretchDragsWindow();

    void screenshots();

private:
    // Created in init and deleted in cleanup, so every test function writes its settings into its
    // own folder and none reach the next function.
    TestDataFolder *m_data = nullptr;
};

void TabsAndMenusTest::init()
{
    m_data = new TestDataFolder;
    ResetProgramState();
    // Both rights by default, so every call to addTabs that reads the global account adds both
    // tabs.
    Global::UserAccount.permissionFlags = Account::MayDownload | Account::MayUpload;
}

void TabsAndMenusTest::cleanup()
{
    delete m_data;
    m_data = nullptr;
    // Puts back a default account, so rights set by one function do not carry over into the next.
    Global::UserAccount = Account();
}

void TabsAndMenusTest::tabsFollowRights_data()
{
    QTest::addColumn<quint32>("rights");
    QTest::addColumn<bool>("activePair");
    QTest::addColumn<MyTabBar::TabName>("first"); // what index 0 stands for
    QTest::addColumn<MyTabBar::TabName>("chosen");
    QTest::addColumn<MyTabBar::TabName>("shown"); // currentTab() after the choice
    QTest::addColumn<int>("heard"); // currentChanged signals of the choice

    // Example row "download only, upload refused": index 0 is the download tab, asking for the
    // upload tab leaves the download tab current and emits no currentChanged. Row "both, current
    // tab again" still expects one signal although the tab does not change.
    const quint32 both = Account::MayDownload | Account::MayUpload;
    QTest::newRow("both, upload") << both << true << MyTabBar::DownloadTab << MyTabBar::UploadTab << MyTabBar::UploadTab
                                  << 1;
    QTest::newRow("both, current tab again")
        << both << true << MyTabBar::DownloadTab << MyTabBar::DownloadTab << MyTabBar::DownloadTab << 1;
    QTest::newRow("finished, uploaded") << both << false << MyTabBar::DownloadedTab << MyTabBar::UploadedTab
                                        << MyTabBar::UploadedTab << 1;
    QTest::newRow("download only, upload refused") << quint32(Account::MayDownload) << true << MyTabBar::DownloadTab
                                                   << MyTabBar::UploadTab << MyTabBar::DownloadTab << 0;
    QTest::newRow("upload only, index 0 is upload") << quint32(Account::MayUpload) << true << MyTabBar::UploadTab
                                                    << MyTabBar::UploadTab << MyTabBar::UploadTab << 1;
    QTest::newRow("upload only, download refused") << quint32(Account::MayUpload) << true << MyTabBar::UploadTab
                                                   << MyTabBar::DownloadTab << MyTabBar::UploadTab << 0;
    QTest::newRow("upload only, finished") << quint32(Account::MayUpload) << false << MyTabBar::UploadedTab
                                           << MyTabBar::DownloadedTab << MyTabBar::UploadedTab << 0;
    // With no rights no tab is added, so the bar reports NoTab before and after the request, and
    // nothing is emitted.
    QTest::newRow("no rights") << quint32(0) << true << MyTabBar::NoTab << MyTabBar::DownloadTab << MyTabBar::NoTab
                               << 0;
}

void TabsAndMenusTest::tabsFollowRights()
{
    QFETCH(quint32, rights);
    QFETCH(bool, activePair);
    QFETCH(MyTabBar::TabName, first);
    QFETCH(MyTabBar::TabName, chosen);
    QFETCH(MyTabBar::TabName, shown);
    QFETCH(int, heard);

    // The rights go into the global account as well as into addTabs, so both agree on which tabs
    // exist.
    Global::UserAccount.permissionFlags = rights;
    MyTabBar bar(nullptr, activePair);
    addTabs(bar, rights);
    QCOMPARE(bar.currentTab(), first);

    // The spy starts after the tabs are added, so only signals from the requested change are
    // counted.
    QSignalSpy changed(&bar, &QTabBar::currentChanged);
    bar.setCurrentTab(chosen);
    QCOMPARE(bar.currentTab(), shown);
    QCOMPARE(changed.count(), heard);
}

void TabsAndMenusTest::otherPairUnselects()
{
    // An active-pair bar; asking it for a finished tab unselects it, leaving noneSelected set and
    // currentTab reporting NoTab.
    MyTabBar bar(nullptr, true);
    addTabs(bar, Global::UserAccount.permissionFlags);
    // Without a size the tab rectangles are empty, and the click below would land nowhere.
    bar.resize(bar.sizeHint());

    bar.setCurrentTab(MyTabBar::DownloadedTab);
    QVERIFY(bar.noneSelected);
    QCOMPARE(bar.currentTab(), MyTabBar::NoTab);

    // Choosing the tab that is current underneath selects it again, loudly.
    QSignalSpy changed(&bar, &QTabBar::currentChanged);
    bar.setCurrentTab(MyTabBar::DownloadTab);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(bar.currentTab(), MyTabBar::DownloadTab);

    // So does a click on it.
    bar.setCurrentTab(MyTabBar::UploadedTab);
    QCOMPARE(bar.currentTab(), MyTabBar::NoTab);
    // The click goes to the centre of tab 0, the download tab that stayed current underneath.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(0).center());
    QCOMPARE(bar.currentTab(), MyTabBar::DownloadTab);
    // Two signals in all: one from selecting the download tab again, one from the click;
    // unselecting through the uploaded tab added none.
    QCOMPARE(changed.count(), 2);
}

void TabsAndMenusTest::tabBarPaints_data()
{
    QTest::addColumn<bool>("systemTabs");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<bool>("noneSelected");
    QTest::newRow("own tabs") << false << true << false;
    QTest::newRow("own tabs, window colour") << false << false << false;
    QTest::newRow("own tabs, none selected") << false << true << true;
    QTest::newRow("system tabs") << true << true << false;
}

void TabsAndMenusTest::tabBarPaints()
{
    QFETCH(bool, systemTabs);
    QFETCH(bool, transparent);
    QFETCH(bool, noneSelected);
    // The settings are written before the bar is built, so it paints under them.
    m_data->settings()->setValue("Appearance/SystemTabs", systemTabs);
    m_data->settings()->setValue("Appearance/TransparentMainWindow", transparent);

    // A bar without a parent paints as its own window.
    MyTabBar bar(nullptr, true);
    addTabs(bar, Global::UserAccount.permissionFlags);
    bar.noneSelected = noneSelected;
    bar.resize(bar.sizeHint());
    const QImage image = bar.grab().toImage();
    QVERIFY(!image.isNull());
    // The tab's centre and its corner must differ, so the bar actually drew something inside the
    // tab in every combination of the rows.
    QVERIFY(image.pixelColor(bar.tabRect(0).center()) != image.pixelColor(bar.tabRect(0).topLeft()));
}

void TabsAndMenusTest::tabBorderRoundness()
{
    // A 60 by 24 rectangle; the path is checked at its top-left corner and at its centre (30, 12).
    const QRect rect(0, 0, 60, 24);
    m_data->settings()->setValue("Appearance/TabRoundness", 0);
    // With roundness 0 the corner is square, so a point half a pixel inside the top-left corner
    // lies within the path.
    QPainterPath square = tabBorderPath(rect);
    QCOMPARE(square.boundingRect().topLeft(), QPointF(0, 0));
    QVERIFY(square.contains(QPointF(0.5, 0.5)));

    m_data->settings()->setValue("Appearance/TabRoundness", 10);
    const QPainterPath round = tabBorderPath(rect);
    // With roundness 10 the corner is cut away, so the same point falls outside while the centre
    // stays inside.
    QVERIFY(!round.contains(QPointF(0.5, 0.5)));
    QVERIFY(round.contains(QPointF(30, 12)));
    // Open at the bottom: it ends just below the rectangle's right edge.
    QCOMPARE(round.currentPosition(), QPointF(59.5, 25));
}

void TabsAndMenusTest::tallerTabsUnderSomeStyles()
{
    // The row of the line under an unselected tab, painted under a style.
    auto lineRow = [](QStyle *style) {
        // setStyle takes ownership of the style passed in and replaces the one in use, so every
        // bar built after it paints under the new style.
        QApplication::setStyle(style);
        MyTabBar bar(nullptr, true);
        addTabs(bar, Global::UserAccount.permissionFlags);
        // Six extra pixels of height leave room below the tabs, so the line can show under the tab
        // rather than at the edge of the image.
        bar.resize(bar.sizeHint() + QSize(0, 6));
        const QImage image = bar.grab().toImage();
        const int x = bar.tabRect(1).center().x();
        // Scans the column through tab 1's centre from the bottom up and returns how far the first
        // pixel of the line colour lies below the tab's bottom row.
        for (int y = image.height() - 1; y >= 0; --y) {
            if (image.pixelColor(x, y) == QColor(130, 135, 144))
                return y - bar.tabRect(1).bottom();
        }
        // Returns -1 when no pixel of that colour is found in the column.
        return -1;
    };
    // Only the name is kept; setStyle with a name builds a fresh style of that name, which puts
    // the application back as it was.
    const QString saved = QApplication::style()->objectName();
    // A proxy over fusion paints like fusion but is neither its class nor its name; the expected
    // rows show the line sits at the tab's bottom row under it and one row lower under plain
    // fusion.
    auto *other = new QProxyStyle(QStyleFactory::create("fusion"));
    other->setObjectName("other");
    const int otherRow = lineRow(other);
    const int fusionRow = lineRow(QStyleFactory::create("fusion"));
    QApplication::setStyle(saved);
    QCOMPARE(otherRow, 0);
    QCOMPARE(fusionRow, 1);
}

void TabsAndMenusTest::hoverFadeStartAndEnd()
{
    QAction action;
    // The hover property names the picture: the icon comes from the resource of that name and the
    // highlighted twin from the same name with _hover appended.
    action.setProperty("hover", "menu_delete");
    // The picture is a child of the action and sets the action's icon; at state 0 the icon equals
    // the normal picture.
    auto *pixmap = new HoverPixmap(&action);
    const QImage normal(":/Zevra/menu_delete");
    const QImage highlighted(":/Zevra/menu_delete_hover");
    QCOMPARE(pixmap->parent(), &action);
    QCOMPARE(action.icon().pixmap(16).toImage().convertToFormat(normal.format()), normal);

    // Hovering starts one fade-in of 600 ms with an OutQuart curve from 0 to 1; the state stays 0
    // until time passes.
    pixmap->hover();
    Animator *fadeIn = onlyFade(pixmap);
    QVERIFY(fadeIn);
    QCOMPARE(fadeIn->duration(), 600);
    QCOMPARE(fadeIn->easingCurve().type(), QEasingCurve::OutQuart);
    QCOMPARE(fadeIn->startValue().toDouble(), 0.0);
    QCOMPARE(fadeIn->endValue().toDouble(), 1.0);
    QCOMPARE(pixmap->mstate, 0.0);
    // At the end of the fade the state is 1 and the icon shows the highlighted twin, and the
    // finished fade has deleted itself.
    finishFades(&action);
    QCOMPARE(pixmap->mstate, 1.0);
    const QImage lit = action.icon().pixmap(16).toImage();
    QCOMPARE(lit.pixelColor(8, 8), highlighted.pixelColor(8, 8));
    QVERIFY(action.findChildren<Animator *>().isEmpty());

    // Leaving starts a shorter 400 ms fade-out from the current state 1.
    pixmap->leave();
    QCOMPARE(onlyFade(pixmap)->duration(), 400);
    QCOMPARE(onlyFade(pixmap)->startValue().toDouble(), 1.0);
    finishFades(&action);
    QCOMPARE(pixmap->mstate, 0.0);
    QCOMPARE(action.icon().pixmap(16).toImage().pixelColor(8, 8), normal.pixelColor(8, 8));

    // Pressing and releasing set the state at once, 0.5 and then 1, without a fade.
    pixmap->press();
    QCOMPARE(pixmap->mstate, 0.5);
    pixmap->release();
    QCOMPARE(pixmap->mstate, 1.0);

    // A fade that is still running dies with its picture.
    pixmap->leave();
    // The running fade is a child of the picture, so deleting the picture deletes the fade with
    // it.
    delete pixmap;
    QVERIFY(action.findChildren<Animator *>().isEmpty());
}

void TabsAndMenusTest::hoverWithoutTwinOrName()
{
    // Without a hover property there is no picture to load, so the icon from the constructor stays
    // red even at state 1.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QAction unnamed(QIcon(red), "unnamed", nullptr);
    auto *none = new HoverPixmap(&unnamed);
    none->setMstate(1.0);
    QCOMPARE(unnamed.icon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));

    // "edit" has no highlighted twin: the icon stays the picture.
    QAction noTwin;
    noTwin.setProperty("hover", "edit");
    auto *pixmap = new HoverPixmap(&noTwin);
    QVERIFY(!pixmap->normalPixmap.isNull());
    QVERIFY(pixmap->hoverPixmap.isNull());
    // An unchanged cache key shows the icon was not replaced when the state changed.
    const qint64 before = noTwin.icon().cacheKey();
    pixmap->setMstate(1.0);
    QCOMPARE(noTwin.icon().cacheKey(), before);
}

void TabsAndMenusTest::menuFadesHoveredEntries()
{
    QWidget window;
    MyHoverMenu menu(&window);
    // The actions belong to the window, not to the menu.
    auto *a = new QAction("A", &window);
    a->setProperty("hover", "menu_start");
    auto *b = new QAction("B", &window);
    b->setProperty("hover", "menu_pause");
    auto *other = new QAction("other", &window);
    other->setData(42);
    menu.addAction(a);
    // QMenu's own addAction skips MyHoverMenu's, so no picture is attached to this entry.
    auto *plain = menu.QMenu::addAction("plain"); // no HoverPixmap yet
    menu.addAction(other);
    QVERIFY(hoverPixmapOf(a));
    QVERIFY(!hoverPixmapOf(plain));
    // Adding through the menu put a picture in the action's data and dropped the 42 it held.
    QVERIFY(hoverPixmapOf(other)); // the menu replaces any data

    // After A then B, A holds its earlier fade-in and a newer fade-out, so last() picks the
    // newest; B has only its fade-in.
    menu.handleActionHovered(a);
    menu.handleActionHovered(b);
    // A fades out and B in, at the same time.
    QCOMPARE(hoverPixmapOf(a)->findChildren<Animator *>().last()->endValue().toDouble(), 0.0);
    QCOMPARE(hoverPixmapOf(a)->findChildren<Animator *>().last()->duration(), 400);
    QCOMPARE(onlyFade(hoverPixmapOf(b))->endValue().toDouble(), 1.0);
    QCOMPARE(onlyFade(hoverPixmapOf(b))->duration(), 600);

    // An entry added the plain way gets its HoverPixmap when first hovered;
    // one whose data holds something else is left alone.
    menu.handleActionHovered(plain);
    QVERIFY(hoverPixmapOf(plain));
    // The test puts 42 back; hovering an entry whose data is not a picture must leave that data as
    // it is.
    other->setData(42);
    menu.handleActionHovered(other);
    QCOMPARE(other->data(), QVariant(42));
    // Settles every fade so the next steps start from finished states.
    finishFades(&window);

    // Leaving the menu fades the last faded entry out, and re-entering the
    // same entry fades it out and in; the longer fade-in decides.
    menu.handleActionHovered(b);
    // The Leave event is delivered at once, before B is hovered again.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&menu, &leave);
    menu.handleActionHovered(b);
    finishFades(&window);
    QCOMPARE(hoverPixmapOf(b)->mstate, 1.0);
}

void TabsAndMenusTest::cloneTriggersSource()
{
    QWidget window;
    QAction source(QIcon(":/Zevra/start"), "Resume", &window);
    source.setProperty("hover", "start");
    // The copy takes the source's parent, text and hover property.
    QAction *copy = qCloneAction(&source);
    QCOMPARE(copy->parent(), &window);
    QCOMPARE(copy->text(), source.text());
    QCOMPARE(copy->property("hover"), source.property("hover"));

    QSignalSpy triggered(&source, &QAction::triggered);
    // Both the emitted signal and trigger() on the copy reach the source, with the checked value
    // passed through: true for the emit, false for a plain trigger.
    emit copy->triggered(true);
    copy->trigger();
    QCOMPARE(triggered.count(), 2);
    QCOMPARE(triggered.at(0).at(0).toBool(), true);
    QCOMPARE(triggered.at(1).at(0).toBool(), false);

    // The menu that shows the copy owns it.
    {
        // Adding the copy to the menu reparents it there, so it is destroyed with the menu at the
        // end of this block.
        MyHoverMenu menu(&window);
        menu.addAction(copy);
        QCOMPARE(copy->parent(), &menu);
    }
    // Only the source is left under the window once the menu and its copy are gone.
    QCOMPARE(window.findChildren<QAction *>().size(), 1);
}

void TabsAndMenusTest::menuOpenedManyTimesDoesNotGrow()
{
    // The window's context menu: copies of window actions and the window's
    // own actions, built anew every time it opens.
    QWidget window;
    auto *resume = new QAction("Resume", &window);
    resume->setProperty("hover", "start");
    auto *queue = new QAction("Move to queue", &window);
    queue->setProperty("hover", "queue_icon");

    // Each opening builds the menu on the stack under the window and destroys it on return, like a
    // context menu built anew every time.
    auto openMenu = [&] {
        MyHoverMenu menu(&window);
        // The hovered emits below reach the handler through this connection, as they would in the
        // running program.
        connect(&menu, SIGNAL(hovered(QAction *)), &menu, SLOT(handleActionHovered(QAction *)));
        QAction *copy = qCloneAction(resume);
        menu.addAction(copy);
        menu.addAction(queue);
        emit menu.hovered(copy);
        emit menu.hovered(queue);
        finishFades(&window);
    };
    openMenu();
    // Counted after the first opening, so one-time additions, such as the picture that queue keeps
    // for good, are already in the baseline.
    const int children = window.findChildren<QObject *>().size();
    for (int i = 0; i < 99; ++i)
        openMenu();
    QCOMPARE(window.findChildren<QObject *>().size(), children);
    // queue is reused on every opening, and the menu must not attach a second picture to it.
    QCOMPARE(queue->findChildren<HoverPixmap *>().size(), 1);
}

void TabsAndMenusTest::toolButtonClicks_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<double>("pressed");
    QTest::addColumn<double>("released");
    QTest::addColumn<int>("triggers");
    // Left button: press gives state 0.5, release 1 and one trigger; right button changes nothing
    // and triggers nothing.
    QTest::newRow("left") << int(Qt::LeftButton) << 0.5 << 1.0 << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0.0 << 0.0 << 0;
}

void TabsAndMenusTest::toolButtonClicks()
{
    QFETCH(int, buttonValue);
    const auto button = Qt::MouseButton(buttonValue);
    QFETCH(double, pressed);
    QFETCH(double, released);
    QFETCH(int, triggers);

    QAction action("Resume", nullptr);
    action.setToolTip("Resume the transfers");
    // The button is 16 by 16 plus six pixels of width and takes its tooltip from the action.
    MyToolButton toolButton(nullptr, "menu_start", &action);
    QCOMPARE(toolButton.size(), QSize(16 + 6, 16));
    QCOMPARE(toolButton.toolTip(), QString("Resume the transfers"));
    // The key of the shown picture before the click; it changes only when the state moved and the
    // action fired.
    const qint64 picture = toolButton.pixmap(Qt::ReturnByValue).cacheKey();

    QSignalSpy triggered(&action, &QAction::triggered);
    QTest::mousePress(&toolButton, button, {}, QPoint(5, 5));
    QCOMPARE(toolButton.hoverPixmap.mstate, pressed);
    QTest::mouseRelease(&toolButton, button, {}, QPoint(5, 5));
    QCOMPARE(toolButton.hoverPixmap.mstate, released);
    // The action runs after the release handler has returned.
    QCOMPARE(triggered.count(), 0);
    // Delivers the queued trigger that the release left behind.
    QCoreApplication::processEvents();
    QCOMPARE(triggered.count(), triggers);
    QCOMPARE(toolButton.pixmap(Qt::ReturnByValue).cacheKey() == picture, triggers == 0);
}

void TabsAndMenusTest::separatorFollowsToolBar()
{
    QToolBar bar;
    // false: the separator is not in a status bar, the same flag the colour rows pass.
    auto *separator = new MyToolSeparator(false);
    bar.addAction("one");
    bar.addWidget(separator);
    bar.addAction("two");
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // In a horizontal tool bar the separator is a vertical line six pixels wide.
    QCOMPARE(separator->orientation, Qt::Vertical);
    QCOMPARE(separator->width(), 6);

    // Painting a separator whose tool bar keeps its orientation asks for no
    // new layout (that would paint again, without end).
    struct LayoutRequests : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Counts LayoutRequest events that reach the tool bar, letting every event through.
            count += event->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    // Flushes the layout requests left from showing the bar, so only those caused by the repaints
    // below are counted.
    QCoreApplication::processEvents();
    bar.installEventFilter(&requests);
    for (int i = 0; i < 3; ++i) {
        // repaint paints at once, so each pass runs the separator's paint code.
        separator->repaint();
        QCoreApplication::processEvents();
    }
    QCOMPARE(requests.count, 0);

    // The separator picks up the new orientation when it paints, which grab forces; it then turns
    // horizontal, six pixels high and expanding sideways.
    bar.setOrientation(Qt::Vertical);
    separator->grab();
    QCOMPARE(separator->orientation, Qt::Horizontal);
    QCOMPARE(separator->minimumHeight(), 6);
    QCOMPARE(separator->maximumHeight(), 6);
    QCOMPARE(separator->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
}

void TabsAndMenusTest::separatorColours_data()
{
    QTest::addColumn<bool>("inStatusBar");
    QTest::addColumn<bool>("transparentStatusBar");
    QTest::addColumn<bool>("transparentWindow");
    QTest::addColumn<bool>("accent"); // the dark line takes the accent colour
    // In a status bar the status-bar setting decides the accent, in a tool bar the window setting
    // does.
    QTest::newRow("status bar") << true << false << true << false;
    QTest::newRow("transparent status bar") << true << true << false << true;
    QTest::newRow("tool bar, transparent window") << false << false << true << true;
    QTest::newRow("tool bar") << false << true << false << false;
}

void TabsAndMenusTest::separatorColours()
{
    QFETCH(bool, inStatusBar);
    QFETCH(bool, transparentStatusBar);
    QFETCH(bool, transparentWindow);
    QFETCH(bool, accent);
    m_data->settings()->setValue("Appearance/TransparentStatusBar", transparentStatusBar);
    m_data->settings()->setValue("Appearance/TransparentMainWindow", transparentWindow);

    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    // A known window colour; the expected line is this colour itself with the accent, or halved by
    // darker(200) without it.
    palette.setColor(QPalette::Window, QColor(200, 100, 40));
    QApplication::setPalette(palette);
    MyToolSeparator separator(inStatusBar);
    separator.resize(6, 30);
    // The separator is drawn over black, so a line drawn at partial opacity shows as a share of
    // its colour.
    const QImage image = renderOn(&separator, Qt::black);
    QApplication::setPalette(saved);

    const QColor line = accent ? QColor(200, 100, 40) : QColor(200, 100, 40).darker(200);
    const QColor drawn = image.pixelColor(2, 15);
    // The line shows at about 55 percent over black: red 200 with the accent gives 110, and
    // darker(200) of (200, 100, 40) is (100, 50, 20), which gives 55; two levels of difference are
    // allowed.
    QVERIFY2(qAbs(drawn.red() - int(line.red() * 0.55)) <= 2, qPrintable(drawn.name()));
    QVERIFY2(qAbs(drawn.green() - int(line.green() * 0.55)) <= 2, qPrintable(drawn.name()));
    // Column 3 holds the light line, which is grey, so its red and blue are equal.
    QCOMPARE(image.pixelColor(3, 15).red(), image.pixelColor(3, 15).blue()); // the white line
}

void TabsAndMenusTest::statusBarFrame()
{
    StatusToolBar bar;
    bar.resize(200, 24);
    const QColor marker(1, 2, 3);
    const QRect frame = bar.contentsRect();
    // With the default settings the frame is painted, so the top-left of the contents holds the
    // frame colour instead of the marker.
    QCOMPARE(renderOn(&bar, marker).pixelColor(frame.topLeft()), QColor(130, 135, 144));

    // With a transparent status bar neither the frame nor the inside is painted, and the marker
    // shows through in both places.
    m_data->settings()->setValue("Appearance/TransparentStatusBar", true);
    const QImage nothing = renderOn(&bar, marker);
    QCOMPARE(nothing.pixelColor(frame.topLeft()), marker);
    QCOMPARE(nothing.pixelColor(100, 12), marker);

    // The tool bar of the big buttons draws nothing either.
    TransparentToolBar plain;
    plain.resize(200, 24);
    QCOMPARE(renderOn(&plain, marker).pixelColor(100, 12), marker);
}

void TabsAndMenusTest::hoverLabel_data()
{
    // A dark window gives white text and a light one black; under the cursor the dark row expects
    // grey 128.
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QColor>("text");
    QTest::newRow("dark") << QColor(30, 40, 50) << false << QColor(Qt::white);
    QTest::newRow("light") << QColor(230, 230, 230) << false << QColor(Qt::black);
    QTest::newRow("dark, under the cursor") << QColor(30, 40, 50) << true << QColor(128, 128, 128);
}

void TabsAndMenusTest::hoverLabel()
{
    QFETCH(QColor, window);
    QFETCH(bool, hovered);
    QFETCH(QColor, text);
    // An opaque main window, so the label judges its text colour by the palette set below.
    m_data->settings()->setValue("Appearance/TransparentMainWindow", false);

    // The label has no parent; the third argument is the address it opens.
    MyHoverLabel label("WWW", nullptr, "https://www.zevra.example/payments.html");
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, window);
    label.setPalette(palette);
    QFont font = label.font();
    // A large bold font gives solid strokes, so the brightest pixel has the text's full colour.
    font.setPixelSize(20);
    font.setBold(true);
    label.setFont(font);
    label.resize(80, 30);
    if (hovered) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&label, &enter);
    }
    QCOMPARE(label.hovered, hovered);
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);

    // The text's fullest pixel, drawn over black.
    const QImage image = renderOn(&label, Qt::black);
    int brightest = 0;
    int blackest = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray turns each pixel into one brightness from 0 to 255.
            brightest = qMax(brightest, qGray(image.pixel(x, y)));
            blackest = qMin(blackest, qGray(image.pixel(x, y)));
        }
    }
    // Black text over black leaves every pixel at 0; otherwise the brightest pixel must match the
    // text's red within two, 255 for white and 128 for grey.
    if (text == Qt::black)
        QVERIFY(brightest == 0); // black on black: nothing shows
    else
        QVERIFY2(qAbs(brightest - text.red()) <= 2, qPrintable(QString::number(brightest)));

    // The capture collects in urls the addresses the label asks to open; a right click opens the
    // label's own address.
    UrlCapture capture;
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(capture.urls, QList<QUrl> { QUrl("https://www.zevra.example/payments.html") });
}

void TabsAndMenusTest::tabsStretchDragsWindow()
{
    QWidget window;
    auto *strip = new TabsStretch(&window);
    strip->setGeometry(0, 0, 100, 20);
    window.resize(300, 200);
    window.move(50, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Positions are taken from the frame's top-left, the point a window move is measured by.
    const QPoint start = window.frameGeometry().topLeft();

    // Sends mouse events straight to the strip with the given global position; a release carries
    // no held buttons, the other events carry the left button.
    auto send = [&](QEvent::Type type, QPoint global) {
        QMouseEvent event(type, strip->mapFromGlobal(global), global, Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    // A move before any press must not drag.
    send(QEvent::MouseMove, start + QPoint(40, 10)); // not dragging yet
    QCOMPARE(window.frameGeometry().topLeft(), start);
    // Pressed at (10, 10) and moved to (40, 30), the window follows the pointer by (30, 20).
    send(QEvent::MouseButtonPress, start + QPoint(10, 10));
    send(QEvent::MouseMove, start + QPoint(40, 30));
    QCOMPARE(window.frameGeometry().topLeft(), start + QPoint(30, 20));
    send(QEvent::MouseButtonRelease, start + QPoint(40, 30));
    // After the release, further moves leave the window where the drag put it.
    send(QEvent::MouseMove, start + QPoint(90, 90));
    QCOMPARE(window.frameGeometry().topLeft(), start + QPoint(30, 20));
}

void TabsAndMenusTest::screenshots()
{
    // The tab row of the main window: the active tabs, the strip with the
    // small menu, the finished tabs.
    QWidget row;
    // The row fills its own background, so the screenshot does not show through it.
    row.setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(0);
    auto *active = new MyTabBar(&row, true);
    addTabs(*active, Global::UserAccount.permissionFlags);
    auto *finished = new MyTabBar(&row, false);
    finished->addTab(QIcon(":/Zevra/tab_done"), "Downloaded");
    finished->addTab(QIcon(":/Zevra/tab_done"), "Uploaded");
    finished->setCurrentTab(MyTabBar::DownloadTab);
    auto *strip = new TabsStretch(&row);
    strip->setObjectName("ts");
    // Draws the line along the strip's bottom edge, under the small menu.
    strip->setStyleSheet("QWidget#ts { border-bottom: 1px solid #828790; }");
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto *smallMenu = new TransparentToolBar(strip);
    QList<QAction *> actions;
    for (const char *name :
        { "menu_download", "menu_upload", "", "menu_start", "menu_pause", "menu_delete", "", "menu_settings" }) {
        // An empty name stands for a separator in the small menu.
        if (!*name) {
            smallMenu->addWidget(new MyToolSeparator(false));
            continue;
        }
        // The actions belong to the row, so they outlive the buttons that show them and go with
        // the row.
        actions += new QAction(name, &row);
        smallMenu->addWidget(new MyToolButton(nullptr, name, actions.last()));
    }
    stripLayout->addStretch();
    stripLayout->addWidget(smallMenu, 0, Qt::AlignBottom);
    layout->addWidget(active, 0, Qt::AlignBottom);
    layout->addWidget(strip, 1);
    layout->addWidget(finished, 0, Qt::AlignBottom);
    row.resize(720, 34);
    // One button shown under the cursor.
    auto *lit = smallMenu->findChildren<MyToolButton *>().at(2);
    // Setting the state directly shows the button lit without waiting for a fade.
    lit->hoverPixmap.setMstate(1.0);
    // The screenshot must report a non-empty result.
    QVERIFY(!SaveScreenshot(&row, "tabbar").isEmpty());

    // The status bar: texts between separators, spacers and the two toggles.
    m_data->settings()->setValue("Appearance/TransparentStatusBar", false);
    QMainWindow window;
    auto *status = new StatusToolBar(&window);
    // Three groups, each a stretch, a text and a separator, so the texts spread across the bar.
    for (int i = 0; i < 3; ++i) {
        auto *stretch = new ToolBarStretch;
        stretch->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        status->addWidget(stretch);
        status->addWidget(new QLabel(QStringList { "Downloading: 2", "Uploading: 1", "DL: 120 KB/s" }.at(i)));
        status->addWidget(new MyToolSeparator(true));
    }
    auto *spacer = new ToolBarSpacer;
    // A fixed five-pixel gap before the two toggles.
    spacer->setFixedWidth(5);
    status->addWidget(spacer);
    auto *clipboard = new QLabel;
    clipboard->setPixmap(QPixmap(":/Zevra/clipboard_on"));
    status->addWidget(clipboard);
    status->addWidget(new MyToolSeparator(true));
    auto *shutdown = new QLabel;
    shutdown->setPixmap(QPixmap(":/Zevra/shutdown_off"));
    status->addWidget(shutdown);
    window.addToolBar(Qt::BottomToolBarArea, status);
    auto *links = new QWidget;
    auto *linksLayout = new QHBoxLayout(links);
    // Two hover labels in the centre widget, above the status bar.
    linksLayout->addWidget(new MyHoverLabel("Register", links, "https://www.zevra.example/register.html"));
    linksLayout->addWidget(new MyHoverLabel("Forgot password?", links, "https://www.zevra.example/lost.html"));
    linksLayout->addStretch();
    window.setCentralWidget(links);
    window.resize(560, 90);
    QVERIFY(!SaveScreenshot(&window, "toolbar").isEmpty());
}

QTEST_MAIN(TabsAndMenusTest)
#include "tst_tabsandmenus.moc"
