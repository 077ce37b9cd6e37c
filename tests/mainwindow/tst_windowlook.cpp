// The main window's look: the tool bar buttons an account may use, the
// settings dialog opened once, each appearance element, and the texts of
// the widgets built in code.
#include "WindowFixture.h"

#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "dialogs/AdToolBar.h"
#include "mainwindow/Zevra.h"
#include "settings/Settings.h"
#include "support/Screenshot.h"
#include "support/ShownCell.h"
#include "support/SpokenLanguage.h"
#include "transfer/AbstractProvider.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "transfer/TransferFailure.h"
#include "transfer/TransferManager.h"
#include "widgets/ChartToolBar.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"
#include "widgets/MyToolButton.h"
#include "widgets/MyToolSeparator.h"
#include "widgets/ProgressDelegate.h"
#include "widgets/ToolBarStretch.h"
#include "widgets/Win7Label.h"

#include <QBuffer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionHeader>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidgetItem>
#include <QWidgetAction>

#include <cmath>

namespace {
// The small menu's buttons by picture action, the main tool bar's actions,
// and whether either ends in a separator.
struct Bars
{
    QList<QAction *> smallMenuActions;
    QList<QAction *> mainActions;
    bool trailingSeparator = false;
};

// How a cell of the list shows its text, cut or whole: an empty text when it
// shows all of it.
QString CutCell(MyListWidget *list, QTreeWidgetItem *row, int column)
{
    const QString text = row->text(column);
    const QString shown = ShownCell(list, row, column);
    if (shown == text)
        return QString();
    return QStringLiteral("\"%1\" shows as \"%2\" in %3 px").arg(text, shown).arg(list->columnWidth(column));
}

// The same for a header; where the list is sorted by its column, the sort
// arrow takes room from the text.
QString CutHeader(MyListWidget *list, int column)
{
    QHeaderView *header = list->header();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.state |= QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.section = column;
    option.rect = QRect(0, 0, header->sectionSize(column), header->height());
    option.text = list->headerItem()->text(column);
    if (header->sortIndicatorSection() == column)
        option.sortIndicator = QStyleOptionHeader::SortDown;
    const int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    const int needed = header->fontMetrics().horizontalAdvance(option.text);
    if (needed <= room)
        return QString();
    return QStringLiteral("header \"%1\" needs %2 of %3 px").arg(option.text).arg(needed).arg(room);
}

Bars BarsOf(Zevra &window)
{
    Bars bars;
    const QList<QAction *> entries = window.smallMenu.actions();
    for (QAction *entry : entries) {
        if (const auto *button = dynamic_cast<MyToolButton *>(window.smallMenu.widgetForAction(entry)))
            bars.smallMenuActions << button->action;
    }
    for (QAction *action : window.ui.toolBar->actions()) {
        if (!action->isSeparator())
            bars.mainActions << action;
    }
    bars.trailingSeparator = window.ui.toolBar->actions().constLast()->isSeparator()
        || dynamic_cast<MyToolSeparator *>(window.smallMenu.widgetForAction(entries.constLast()));
    return bars;
}
} // namespace

class WindowLookTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toolbarButtons_data();
    void toolbarButtons();
    void settingsOpensOnce();
    void appearance_data();
    void appearance();
    void chartHeight();
    void tabTexts_data();
    void tabTexts();
    void statusColumnFitsCommonTexts_data();
    void statusColumnFitsCommonTexts();
    void statusBarShowsItsControls_data();
    void statusBarShowsItsControls();
    void statusTextsShortenOnlyAsNeeded_data();
    void statusTextsShortenOnlyAsNeeded();
    void rowsTakeANewLanguage();
    void listsShowWholeFigures_data();
    void listsShowWholeFigures();
    void headersWholeInTheLanguageInUse_data();
    void headersWholeInTheLanguageInUse();
    void namesShareTheWidth_data();
    void namesShareTheWidth();
    void failuresKeepCauseAndCountdown_data();
    void failuresKeepCauseAndCountdown();

private:
    // Opens the window of a premium account at its first size, shown, with
    // its ticks stopped so that only what a test writes shows.
    void OpenStill();

    std::unique_ptr<WindowFixture> world;
    std::unique_ptr<Zevra> window;
};

void WindowLookTest::init()
{
    world = std::make_unique<WindowFixture>();
}

void WindowLookTest::cleanup()
{
    window.reset();
    world.reset();
}

void WindowLookTest::OpenStill()
{
    world->StoreLogin(0x02);
    window = world->Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->width(), 1024);
    window->speedTimer.stop();
    window->sizeTimer.stop();
}

void WindowLookTest::toolbarButtons_data()
{
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<quint8>("rights");
    QTest::addColumn<bool>("account");
    QTest::addColumn<bool>("addTransfer");
    QTest::addColumn<bool>("moderator");
    QTest::newRow("anonymous") << quint8(0x05) << quint8(0x03) << false << false << false;
    QTest::newRow("free out of transfer") << quint8(0x01) << quint8(0x03) << true << true << false;
    QTest::newRow("premium") << quint8(0x02) << quint8(0x03) << true << false << false;
    QTest::newRow("moderator") << quint8(0x02) << quint8(0x07) << true << false << true;
}

void WindowLookTest::toolbarButtons()
{
    QFETCH(quint8, flags);
    QFETCH(quint8, rights);
    QFETCH(bool, account);
    QFETCH(bool, addTransfer);
    QFETCH(bool, moderator);
    if (!(flags & 0x04))
        world->StoreLogin(flags, rights);
    window = world->Open();
    const int children = window->smallMenu.children().size();

    for (int round = 0; round < 2; ++round) {
        window->correctToolbarButtons();
        const Bars bars = BarsOf(*window);
        QCOMPARE(bars.smallMenuActions.count(window->ui.actionAccount_Information), account ? 1 : 0);
        QCOMPARE(bars.mainActions.count(window->ui.actionAccount_Information), account ? 1 : 0);
        QCOMPARE(bars.smallMenuActions.count(window->ui.actionDodaj_transfer), addTransfer ? 1 : 0);
        QCOMPARE(bars.mainActions.count(window->ui.actionDodaj_transfer), addTransfer ? 1 : 0);
        QCOMPARE(bars.smallMenuActions.count(window->ui.actionPanel_moderatora), moderator ? 1 : 0);
        QCOMPARE(bars.mainActions.count(window->ui.actionPanel_moderatora), moderator ? 1 : 0);
        QVERIFY(!bars.trailingSeparator);
        // The buttons taken away went with their entries.
        QCOMPARE(window->smallMenu.children().size(), children);
    }
}

void WindowLookTest::settingsOpensOnce()
{
    window = world->Open();
    window->ui.actionUstawienia->trigger();
    QPointer<Settings> first = window->settingsDialog;
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    window->ui.actionUstawienia->trigger();
    QCOMPARE(window->settingsDialog.data(), first.data());
    QCOMPARE(window->findChildren<Settings *>().size(), 1);

    // Its signals reach the window.
    window->downloadChartBar->hide();
    emit first->showDlGraph();
    QVERIFY(!window->downloadChartBar->isHidden());
    emit first->hideUlGraph();
    QVERIFY(window->uploadChartBar->isHidden());
    emit first->updateAppearance(Settings::SkinBigMenu, 1);
    QVERIFY(!window->ui.toolBar->isHidden());
    world->folder.settings()->setValue("Shutdown/DownloadShutdownFiles", 3);
    emit first->updateMainStatusBar();
    QCOMPARE(window->shutdownButton.toolTip(), QString("After download 3 files close Zevra."));

    first->close();
    QTRY_VERIFY(!window->settingsDialog);
    window->ui.actionUstawienia->trigger();
    QVERIFY(window->settingsDialog);
}

void WindowLookTest::appearance_data()
{
    QTest::addColumn<int>("element");
    QTest::newRow("big menu") << int(Settings::SkinBigMenu);
    QTest::newRow("small menu") << int(Settings::SkinSmallMenu);
    QTest::newRow("small menu place") << int(Settings::SkinSmallMenuDrag);
    QTest::newRow("download chart place") << int(Settings::SkinDownloadChartNearTabs);
    QTest::newRow("upload chart place") << int(Settings::SkinUploadChartNearTabs);
    QTest::newRow("transparency, no composition here") << int(Settings::SkinMainWindowTransparency);
    QTest::newRow("unknown element") << 15;
}

void WindowLookTest::appearance()
{
    QFETCH(int, element);
    window = world->Open();
    QWidget *strip = window->tabStrip;
    const int windowChildren = window->children().size();
    const int stripChildren = strip->children().size();
    const int stripItems = strip->layout()->count();
    const QByteArray layout = window->saveState(0);
    window->on_actionUstawienia_triggered();
    Settings *settings = window->settingsDialog;
    const int afterDialog = window->children().size();

    QToolBar *bar = nullptr;
    if (element == Settings::SkinDownloadChartNearTabs)
        bar = window->downloadChartBar;
    else if (element == Settings::SkinUploadChartNearTabs)
        bar = window->uploadChartBar;
    else if (element == Settings::SkinSmallMenuDrag)
        bar = &window->smallMenu;
    if (bar) {
        // Near the tabs is 1 for the charts, 0 for the small menu.
        const int intoTopArea = element == Settings::SkinSmallMenuDrag ? 1 : 0;
        emit settings->updateAppearance(Settings::SkinElement(element), intoTopArea);
        QCOMPARE(window->toolBarArea(bar), Qt::TopToolBarArea);
        QCOMPARE(strip->layout()->indexOf(bar), -1);
        emit settings->updateAppearance(Settings::SkinElement(element), 1 - intoTopArea);
        QVERIFY(strip->layout()->indexOf(bar) >= 0);
        QCOMPARE(window->toolBarArea(bar), Qt::NoToolBarArea);
        QCOMPARE(bar->testAttribute(Qt::WA_TransparentForMouseEvents), element != Settings::SkinSmallMenuDrag);
    } else {
        for (int param : { 0, 1, 0, 1 })
            emit settings->updateAppearance(Settings::SkinElement(element), param);
    }
    if (element == Settings::SkinBigMenu)
        QVERIFY(!window->ui.toolBar->isHidden());
    if (element == Settings::SkinSmallMenu)
        QVERIFY(!window->smallMenu.isHidden());
    if (element == Settings::SkinMainWindowTransparency || element == 15) {
        QVERIFY(!window->transparentLook);
        QVERIFY(!window->testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window->saveState(0), layout);
    }
    QCOMPARE(window->children().size(), afterDialog);
    QCOMPARE(afterDialog, windowChildren + 1);
    QCOMPARE(strip->children().size(), stripChildren);
    QCOMPARE(strip->layout()->count(), stripItems);
}

void WindowLookTest::chartHeight()
{
    window = world->Open();
    window->on_actionUstawienia_triggered();
    emit window->settingsDialog->updateAppearance(Settings::SkinSpeedChartHeight, 40);
    QCOMPARE(window->downloadChartBar->height(), 40);
    QCOMPARE(window->uploadChartBar->height(), 40);
    QCOMPARE(window->downloadChartBar->minimumHeight(), 40);
    QCOMPARE(window->uploadChartBar->maximumHeight(), 40);
}

void WindowLookTest::tabTexts_data()
{
    QTest::addColumn<quint8>("rights");
    QTest::addColumn<QStringList>("active");
    QTest::addColumn<QStringList>("finished");
    QTest::newRow("both") << quint8(0x03) << QStringList { "Downloads", "Uploads" }
                          << QStringList { "Downloaded", "Uploaded" };
    QTest::newRow("uploads only") << quint8(0x02) << QStringList { "Uploads" } << QStringList { "Uploaded" };
    QTest::newRow("downloads only") << quint8(0x01) << QStringList { "Downloads" } << QStringList { "Downloaded" };
}

void WindowLookTest::tabTexts()
{
    QFETCH(quint8, rights);
    QFETCH(QStringList, active);
    QFETCH(QStringList, finished);
    world->StoreLogin(0x02, rights);
    window = world->Open();
    QStringList activeTexts;
    QStringList finishedTexts;
    for (int i = 0; i < window->activeTabs.count(); ++i)
        activeTexts << window->activeTabs.tabText(i);
    for (int i = 0; i < window->finishedTabs.count(); ++i)
        finishedTexts << window->finishedTabs.tabText(i);
    QCOMPARE(activeTexts, active);
    QCOMPARE(finishedTexts, finished);
    QCOMPARE(window->limitBox.specialValueText(), QString("off"));
    QCOMPARE(window->limitBox.suffix(), QString(" KB/s"));
    QCOMPARE(window->statusToolBar.windowTitle(), QString("Status"));
}

void WindowLookTest::namesShareTheWidth_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("picture");
    const QStringList demo { "sample-photos.zip", "sample-video.mp4", "sample-notes.txt" };
    // Thirty characters each.
    const QStringList long30 { "family-holiday-photos-2024.zip", "Quarterly Report Final Q3.docx",
        "Wedding Video Master Copy4.mkv" };
    QTest::newRow("English, the demo's names") << QLocale::English << demo << "names_demo";
    QTest::newRow("Polish, the demo's names") << QLocale::Polish << demo << "names_demo_pl";
    QTest::newRow("English, names of 30 characters") << QLocale::English << long30 << "names_30";
    QTest::newRow("Polish, names of 30 characters") << QLocale::Polish << long30 << "names_30_pl";
}

// The running lists' names show whole in a window of the first size, beside
// every common status whole. As the window narrows, the Status column gives
// way first, down to what its common texts need, then the names, down to
// their first width.
void WindowLookTest::namesShareTheWidth()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QStringList, names);
    QFETCH(QString, picture);
    const SpokenLanguage spoken(language);
    OpenStill();
    if (QTest::currentTestFailed())
        return;
    const QStringList statuses = Task::CommonStatusTexts();
    const QIcon icon = window->style()->standardIcon(QStyle::SP_FileIcon);
    for (MyListWidget *list : { window->ui.DownloadList, window->ui.UploadList }) {
        const bool upload = list == window->ui.UploadList;
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < statuses.size(); ++i) {
            Task *task = world->AddTask(*window, list, upload, Task::Queued, qint64(i + 1) << 20);
            task->setTableStatus(Task::Queued, statuses.at(i));
            rows << task->activeRow;
            rows.last()->setIcon(Task::NameColumn, icon);
            rows.last()->setText(Task::NameColumn, names.at(i % names.size()));
        }
        window->activeTabs.setCurrentTab(upload ? MyTabBar::UploadTab : MyTabBar::DownloadTab);
        QTRY_VERIFY(list->isVisible());
        const auto cut = [list, &rows](int column) {
            QStringList cut;
            for (QTreeWidgetItem *row : qAsConst(rows)) {
                const QString shown = CutCell(list, row, column);
                if (!shown.isEmpty())
                    cut << shown;
            }
            return cut.join(QLatin1String(", "));
        };
        // From the first size down, where the window still shows all the
        // columns but the names and statuses whole.
        for (const int width : { 1024, 900, 800, 700 }) {
            window->resize(width, window->height());
            QCoreApplication::processEvents();
            if (width == 1024 && !upload)
                QVERIFY(!SaveScreenshot(window.get(), picture).isEmpty());
            const QString names = cut(Task::NameColumn);
            const QString statuses = cut(Task::StatusColumn);
            const QString at = QStringLiteral(" at %1 px").arg(window->width());
            if (width == 1024)
                QVERIFY2(names.isEmpty() && statuses.isEmpty(), qPrintable(names + statuses + at));
            // The names give way only once the statuses have nothing to
            // spare, and never below their first width.
            QVERIFY2(statuses.isEmpty() || list->columnWidth(Task::NameColumn) == 96, qPrintable(statuses + at));
            QVERIFY(list->columnWidth(Task::NameColumn) >= 96);
            const int spare = list->columnWidth(Task::StatusColumn)
                - static_cast<QAbstractItemView *>(list)->sizeHintForColumn(Task::StatusColumn);
            QVERIFY2(names.isEmpty() || spare <= 1, qPrintable(names + at));
        }
        window->resize(1024, window->height());
    }
}

void WindowLookTest::failuresKeepCauseAndCountdown_data()
{
    listsShowWholeFigures_data();
}

// In a window of the first size, each way a transfer fails shows its cause
// and its countdown's time at its widest whole, in either language, with a
// folder of a usual length: the folder gives way first, then what happened,
// then the countdown's words. The tooltip holds all of it.
void WindowLookTest::failuresKeepCauseAndCountdown()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QString, suffix);
    const SpokenLanguage spoken(language);
    OpenStill();
    if (QTest::currentTestFailed())
        return;

    const QString folder = "/home/jan/Downloads/holiday photos";
    const auto failure
        = [](AbstractProvider::Error code, TransferFailure::Shape shape, const QString &cause, const QString &folder) {
              TransferFailure reason;
              reason.code = code;
              reason.shape = shape;
              reason.cause = cause;
              reason.folder = folder;
              return reason;
          };
    // As the provider and the system word them; Qt's own words in the
    // language in use.
    const QString closed = QCoreApplication::translate("QNativeSocketEngine", "The remote host closed the connection");
    const TransferFailure failures[] = {
        failure(AbstractProvider::ConnectionError, TransferFailure::General, closed, QString()),
        failure(AbstractProvider::FileNotFound, TransferFailure::General, QString(), QString()),
        failure(AbstractProvider::FileIncomplete, TransferFailure::General, QString(), QString()),
        failure(AbstractProvider::RemoteOpenError, TransferFailure::General, QString(), QString()),
        failure(AbstractProvider::LocalOpenError, TransferFailure::LocalFault, "Read-only file system", folder),
        failure(AbstractProvider::TransferError, TransferFailure::LocalFault, "the disk is full", folder),
        failure(AbstractProvider::UnknownError, TransferFailure::General, QString(), QString()),
        failure(AbstractProvider::LocalOpenError, TransferFailure::OwnWords, "Chosen folder replaced", folder),
    };
    const QString time = Tools::instance()->ReadableTime(599);
    const QString countdown = TransferManager::tr("Reconnect in %1").arg(time);
    MyListWidget *list = window->ui.DownloadList;
    QList<Task *> tasks;
    for (const TransferFailure &reason : failures) {
        Task *task = world->AddTask(*window, list, false, Task::Queued, 3 << 20);
        task->SetFailureReason(reason);
        task->ShowFailure(reason.Text(), reason.Cause());
        task->setTableStatus(Task::Reconnecting, reason.Text() + ' ' + countdown);
        tasks << task;
    }
    QCoreApplication::processEvents();
    QVERIFY(!SaveScreenshot(window.get(), "failures_countdown" + suffix).isEmpty());

    for (const Task *task : qAsConst(tasks)) {
        QTreeWidgetItem *row = task->activeRow;
        const QString text = row->text(Task::StatusColumn);
        const QString shown = ShownCell(list, row, Task::StatusColumn);
        const QString cause = task->failureReason().Cause();
        const QString said = QStringLiteral("\"%1\" of \"%2\"").arg(shown, text);
        QCOMPARE(row->toolTip(Task::StatusColumn), text);
        QVERIFY2(shown.startsWith(text.at(0)) && shown.contains(cause) && shown.endsWith(' ' + time), qPrintable(said));
        // What happened gives way only once the folder has, the countdown's
        // words only once what happened is down to its first character.
        const QString before = text.left(text.indexOf(cause));
        const bool whatHappened = shown.startsWith(before + cause);
        QVERIFY2(whatHappened || !shown.contains(folder.left(6)), qPrintable(said));
        QVERIFY2(
            shown.endsWith(countdown) || shown.startsWith(before.isEmpty() ? cause : before.left(1) + QChar(0x2026)),
            qPrintable(said));
    }
}

QTEST_MAIN(WindowLookTest)
void WindowLookTest::statusColumnFitsCommonTexts_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::newRow("English") << QLocale::English;
    QTest::newRow("Polish") << QLocale::Polish;
}

// The running lists' Status column shows the common statuses whole, icon
// and all, in a window of the first size, and leaves the Name column at
// least two fifths of its width.
void WindowLookTest::statusColumnFitsCommonTexts()
{
    QFETCH(QLocale::Language, language);
    const SpokenLanguage spoken(language);
    world->StoreLogin(0x02);
    window = world->Open();
    // The Status column takes what the others leave of the window's width.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->width(), 1024);
    for (MyListWidget *list : { window->ui.DownloadList, window->ui.UploadList }) {
        window->activeTabs.setCurrentTab(list == window->ui.UploadList ? MyTabBar::UploadTab : MyTabBar::DownloadTab);
        QTRY_VERIFY(list->isVisible());
        QCoreApplication::processEvents();
        QVERIFY(list->columnWidth(Task::NameColumn) >= 96);
        const int width = list->columnWidth(Task::StatusColumn);
        for (const QString &text : Task::CommonStatusTexts()) {
            auto *row = new QTreeWidgetItem(list);
            row->setIcon(Task::StatusColumn, Tasks::instance()->statusIcons.value(Task::Transferring));
            row->setText(Task::StatusColumn, text);
            const int needed = static_cast<QAbstractItemView *>(list)->sizeHintForColumn(Task::StatusColumn);
            delete row;
            QVERIFY(needed > 0);
            QVERIFY2(needed <= width,
                qPrintable(QStringLiteral("\"%1\" needs %2 of %3 px").arg(text).arg(needed).arg(width)));
        }
    }
}

void WindowLookTest::statusBarShowsItsControls_data()
{
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<bool>("banner"); // a free account, with an ad bar
    QTest::addColumn<int>("limit"); // KB/s
    QTest::addColumn<QString>("picture");
    QTest::newRow("English") << QLocale::English << false << 20000 << "statusbar";
    QTest::newRow("Polish") << QLocale::Polish << false << 20000 << "statusbar_pl";
    QTest::newRow("Polish, no limit") << QLocale::Polish << false << 0 << "statusbar_off_pl";
    QTest::newRow("English, ad bar") << QLocale::English << true << 5000 << "statusbar_ad";
}

// In a window of the first size, with long figures in the texts, the status
// bar still shows the speed limit with its caption and both toggle buttons:
// the texts before them give way to shorter forms of themselves, never cut
// inside a word or a figure, and say all of it in their tooltip. The limit
// box shows all of its text, set or off.
void WindowLookTest::statusBarShowsItsControls()
{
    QFETCH(QLocale::Language, language);
    QFETCH(bool, banner);
    QFETCH(int, limit);
    QFETCH(QString, picture);
    const SpokenLanguage spoken(language);
    world->folder.settings()->setValue("Connection/DownloadSpeedLimit", limit);
    if (banner) {
        QImage picture(468, 60, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        world->site->SetFile("/ad.png", png, "image/png");
        StandinLoginService::AdRecord ad;
        ad.url = world->site->Url().toString() + "/ad.png";
        ad.id = 9;
        ad.width = 468;
        ad.height = 60;
        world->service->toolbarAd = ad;
    }
    world->StoreLogin(banner ? 0x00 : 0x02);
    window = world->Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->width(), 1024);
    if (banner)
        QTRY_VERIFY(window->adToolBar && window->adToolBar->isVisible());
    window->UpdateStatusBar(Zevra::SpeedUpdate, 123.45F * 1024 * 1024, Q_UINT64_C(987654321987));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(!SaveScreenshot(&window->statusToolBar, picture).isEmpty());

    const QRect bar = window->statusToolBar.rect();
    const QList<QWidget *> controls
        = { window->statusLabels.at(4), &window->limitBox, &window->clipboardButton, &window->shutdownButton };
    for (QWidget *control : controls) {
        const QRect at(control->mapTo(&window->statusToolBar, QPoint()), control->size());
        QVERIFY2(control->isVisible() && bar.contains(at), control->metaObject()->className());
    }
    // The texts, the limit's caption too, show whole, in a shorter form
    // where they must.
    for (int i : { 0, 1, 2, 4 }) {
        const auto *label = static_cast<Win7Label *>(window->statusLabels.at(i));
        const QString shown = label->ShownText();
        QVERIFY2(!shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(), qPrintable(shown));
    }
    const auto *edit = window->limitBox.findChild<QLineEdit *>();
    QVERIFY(edit);
    QCOMPARE(edit->text(), limit == 0 ? window->limitBox.specialValueText() : QString::number(limit) + " KB/s");
    // A line edit draws its text 2 px inside its edges.
    QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) <= edit->contentsRect().width() - 4,
        qPrintable(QStringLiteral("\"%1\" in %2 px").arg(edit->text()).arg(edit->contentsRect().width())));
    // A text that gave way tells all of itself on hovering.
    auto *remaining = static_cast<Win7Label *>(window->statusLabels.at(1));
    QVERIFY(remaining->ShownText() != remaining->text());
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), remaining->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(remaining, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), remaining->text());
    QToolTip::hideText();
}

void WindowLookTest::statusTextsShortenOnlyAsNeeded_data()
{
    AddLanguageRows();
}

// A status bar a few pixels too narrow for all its texts shortens one of
// them, not all: the room left over stays small.
void WindowLookTest::statusTextsShortenOnlyAsNeeded()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QString, suffix);
    const SpokenLanguage spoken(language);
    OpenStill();
    if (QTest::currentTestFailed())
        return;
    const QList<int> shortenable = { 0, 1, 2, 4 };
    const auto settle = [&] {
        window->UpdateStatusBar(Zevra::SpeedUpdate, 123.45F * 1024 * 1024, Q_UINT64_C(987654321987));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    const auto shortened = [&] {
        QStringList texts;
        for (int i : shortenable) {
            const auto *label = static_cast<Win7Label *>(window->statusLabels.at(i));
            if (label->ShownText() != label->text())
                texts << label->ShownText();
        }
        return texts;
    };
    const auto leftOver = [&] {
        int room = 0;
        for (const QWidget *child :
            window->statusToolBar.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (dynamic_cast<const ToolBarStretch *>(child) && child->isVisible())
                room += child->width();
        }
        return room;
    };

    // Wide enough for every text whole, then a few pixels short of it.
    window->resize(2400, window->height());
    settle();
    QCOMPARE(shortened(), QStringList());
    window->resize(window->width() - leftOver() - 6, window->height());
    settle();
    QVERIFY(!SaveScreenshot(&window->statusToolBar, "statusbar-a-little-short" + suffix).isEmpty());
    const QStringList cut = shortened();
    QVERIFY2(cut.size() == 1, qPrintable(cut.join(" | ")));
    for (int i : shortenable) {
        const auto *label = static_cast<Win7Label *>(window->statusLabels.at(i));
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->ShownText()) <= label->contentsRect().width(),
            qPrintable(label->ShownText()));
    }
    QVERIFY2(leftOver() < 100, qPrintable(QString::number(leftOver())));
}

// Rows written in one language take another at the switch, each in what
// it shows: its status, its failure and countdown, its figures and their
// decimal mark.
void WindowLookTest::rowsTakeANewLanguage()
{
    OpenStill();
    if (QTest::currentTestFailed())
        return;
    window->resize(1400, 551);
    MyListWidget *list = window->ui.DownloadList;
    const qint64 MiB = 1024 * 1024;
    Task *queued = world->AddTask(*window, list, false, Task::Queued, 3 * MiB / 2);
    queued->setTableStatus(Task::Queued, QString());
    Task *paused = world->AddTask(*window, list, false, Task::Paused, 3 * MiB, MiB / 2);
    paused->setTableStatus(Task::Paused, QString());
    paused->ShowStopped();
    Task *failed = world->AddTask(*window, list, false, Task::Failed, 2 * MiB);
    TransferFailure notFound;
    notFound.shape = TransferFailure::General;
    notFound.code = AbstractProvider::FileNotFound;
    failed->SetFailureReason(notFound);
    failed->SetFailure(notFound.Text(), notFound.Cause());
    failed->ShowFailed(QStringLiteral("Failed"));
    Task *retrying = world->AddTask(*window, list, false, Task::Transferring, 4 * MiB, MiB);
    retrying->Transfer().handleError(AbstractProvider::TransferError);
    Task *finished = world->AddTask(*window, window->ui.DownloadedList, false, Task::Done, 5 * MiB / 2);

    // What each row shows where the language shows: its status, and a
    // figure with a decimal mark.
    const auto shown = [&] {
        return QStringList { queued->activeRow->text(Task::StatusColumn), queued->activeRow->text(Task::SizeColumn),
            paused->activeRow->text(Task::StatusColumn), paused->activeRow->text(Task::RemainingColumn),
            failed->activeRow->text(Task::StatusColumn), retrying->activeRow->text(Task::StatusColumn),
            finished->finishedRow->text(Task::SizeColumn) };
    };
    // The same as the program words it in the language in use.
    const auto expected = [&] {
        Tools *tools = Tools::instance();
        const QString wait = TransferManager::tr("Reconnect in %1").arg(tools->ReadableTime(5));
        return QStringList { Task::tr("Queued"), tools->ReadableSize(3 * MiB / 2), Task::tr("Paused"),
            tools->ReadableSize(5 * MiB / 2), failed->failureReason().Text(),
            retrying->failureReason().Text() + " " + wait, tools->ReadableSize(5 * MiB / 2) };
    };
    const QStringList english = shown();
    QCOMPARE(english, expected());
    QVERIFY(!SaveScreenshot(window.get(), "rows-in-english").isEmpty());
    {
        const SpokenLanguage spoken(QLocale::Polish);
        // The change reaches the program, then its windows.
        QTRY_COMPARE(shown(), expected());
        const QStringList polish = shown();
        for (int i = 0; i < polish.size(); ++i)
            QVERIFY2(polish.at(i) != english.at(i), qPrintable(polish.at(i)));
        // The retry's cause is kept whole in the new language's words.
        QCOMPARE(retrying->activeRow->data(Task::StatusColumn, MyListWidgetItem::KeepWholeRole).toString(),
            retrying->failureReason().Cause());
        QVERIFY(!SaveScreenshot(window.get(), "rows-after-a-switch_pl").isEmpty());
    }
    QTRY_COMPARE(shown(), english);
    QVERIFY(!SaveScreenshot(window.get(), "rows-after-a-switch-back").isEmpty());
}

void WindowLookTest::listsShowWholeFigures_data()
{
    AddLanguageRows();
}

// In a window of the first size, each of the four lists shows the widest
// sizes, speeds and times it shows as a matter of course whole, with their
// units, in the program's own words for the language, and every header
// whole.
void WindowLookTest::listsShowWholeFigures()
{
    QFETCH(QLocale::Language, language);
    QFETCH(QString, suffix);
    const SpokenLanguage spoken(language);
    // Only the figures written here show.
    OpenStill();
    if (QTest::currentTestFailed())
        return;
    Tools *tools = Tools::instance();
    const qint64 day = 24 * 60 * 60 - 1;
    const QString perSecond = QCoreApplication::translate("Zevra", "/s");
    const struct
    {
        MyListWidget *list;
        bool upload;
        bool finished;
        MyTabBar::TabName tab;
        const char *name;
    } pages[] = {
        { window->ui.DownloadList, false, false, MyTabBar::DownloadTab, "list_downloads" },
        { window->ui.UploadList, true, false, MyTabBar::UploadTab, "list_uploads" },
        { window->ui.DownloadedList, false, true, MyTabBar::DownloadedTab, "list_downloaded" },
        { window->ui.UploadedList, true, true, MyTabBar::UploadedTab, "list_uploaded" },
    };
    for (const auto &page : pages) {
        // Three figures before the point in each unit, then four, which a
        // round limit gives (1,000 to 1,023.99), then a paused row, a failed
        // one and queued ones.
        QList<QTreeWidgetItem *> rows;
        const int running = 8;
        for (int i = 0; i < 30; ++i) {
            const double figure = i < running / 2 ? 999.99 : 1023.99;
            const qint64 bytes
                = i < running ? qint64(figure * std::pow(1024.0, i % (running / 2))) : qint64(i) * 37 << 20;
            Task::TaskStatus status = i < running ? Task::Transferring : i == running ? Task::Paused : Task::Queued;
            if (page.finished)
                status = Task::Done;
            Task *task = world->AddTask(*window, page.list, page.upload, status, bytes, bytes / 3);
            QTreeWidgetItem *row = page.finished ? task->finishedRow : task->activeRow;
            rows << row;
            if (page.finished) {
                row->setText(2, tools->ReadableTime(i < running ? day : i));
                row->setText(3, tools->ReadableSize(bytes) + perSecond);
            } else if (i < running) {
                task->setTableStatus(Task::Transferring, QString());
                row->setText(Task::DoneColumn, tools->ReadableSize(bytes));
                row->setText(Task::SpeedColumn, tools->ReadableSize(bytes) + perSecond);
                row->setText(Task::RemainingColumn, Task::RemainingText(bytes, double(bytes) / double(day)));
            } else {
                task->ShowStopped();
                if (i == running + 1)
                    task->ShowFailure(QCoreApplication::translate("TransferManager", "Connection error%1.")
                                          .arg(" (Connection refused)"),
                        "Connection refused");
                else
                    task->setTableStatus(status, QString());
            }
        }
        (page.finished ? window->finishedTabs : window->activeTabs).setCurrentTab(page.tab);
        QCoreApplication::processEvents();
        QVERIFY(!SaveScreenshot(window.get(), page.name + suffix).isEmpty());

        const QList<int> figures = page.finished
            ? QList<int> { 1, 2, 3, 4 }
            : QList<int> { Task::SizeColumn, Task::DoneColumn, Task::SpeedColumn, Task::RemainingColumn };
        for (QTreeWidgetItem *row : qAsConst(rows)) {
            for (int column : figures) {
                const QString cut = CutCell(page.list, row, column);
                QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(page.name, cut)));
            }
        }
        for (int column = 0; column < page.list->columnCount(); ++column) {
            const QString cut = CutHeader(page.list, column);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(page.name, cut)));
        }
    }
}

void WindowLookTest::headersWholeInTheLanguageInUse_data()
{
    QTest::addColumn<bool>("restart"); // else switched while the window is open
    QTest::newRow("restarted in Polish") << true;
    QTest::newRow("switched to Polish") << false;
}

// Columns left as narrow as their English headers allow, and the window then
// in Polish, after a restart with those widths or on a switch while it is
// open: every header shows whole in Polish.
void WindowLookTest::headersWholeInTheLanguageInUse()
{
    QFETCH(bool, restart);
    world->StoreLogin(0x02);
    window = world->Open();
    const auto lists = [this] {
        return QList<MyListWidget *> { window->ui.DownloadList, window->ui.UploadList, window->ui.DownloadedList,
            window->ui.UploadedList };
    };
    const QList<const SettingKey *> keys { &SettingKeys::DownloadListState, &SettingKeys::UploadListState,
        &SettingKeys::DownloadedListState, &SettingKeys::UploadedListState };
    for (int i = 0; i < 4; ++i) {
        MyListWidget *list = lists().at(i);
        QHeaderView *header = list->header();
        for (int column = 0; column < list->columnCount() - 1; ++column) {
            if (header->sectionResizeMode(column) == QHeaderView::Stretch)
                continue;
            int width = header->minimumSectionSize();
            for (list->setColumnWidth(column, width); !CutHeader(list, column).isEmpty() && width < 400;)
                list->setColumnWidth(column, ++width);
        }
        keys.at(i)->setValue(Zevra::PackState(header->saveState()));
    }

    std::unique_ptr<SpokenLanguage> polish;
    if (restart) {
        window.reset();
        polish = std::make_unique<SpokenLanguage>(QLocale::Polish);
        window = world->Open();
    } else {
        polish = std::make_unique<SpokenLanguage>(QLocale::Polish);
    }
    QTRY_COMPARE(
        window->ui.DownloadedList->headerItem()->text(2), QCoreApplication::translate("ZevraClass", "Downloaded in"));
    QVERIFY(window->ui.DownloadedList->headerItem()->text(2) != QLatin1String("Downloaded in"));
    for (MyListWidget *list : lists()) {
        for (int column = 0; column < list->columnCount() - 1; ++column) {
            if (list->header()->sectionResizeMode(column) == QHeaderView::Stretch)
                continue;
            const QString cut = CutHeader(list, column);
            QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(list->objectName(), cut)));
        }
    }
}

#include "tst_windowlook.moc"
