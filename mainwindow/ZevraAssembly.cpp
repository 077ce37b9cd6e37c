// Zevra: the window's widgets built in code, its restored layout, its
// pictures, its signal connections and what each pair of transfer lists is
// given at start.
#include "Zevra.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/ChartToolBar.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyToolButton.h"
#include "widgets/MyToolSeparator.h"
#include "widgets/TabsStretch.h"
#include "widgets/ToolBarSpacer.h"
#include "widgets/ToolBarStretch.h"
#include "widgets/Win7Label.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSettings>

namespace {
// Saved header states older than this version line do not fit the
// columns of this one.
constexpr float FirstVersionWithCurrentColumns = 1.96f;
// A restored header narrower than this was saved broken.
constexpr int NarrowestHeader = 100;

// The 'g' format with six digits gives "1.99", used in the title and stored as ProgramVersion.
QString programVersionText()
{
    return QString::number(1.99, 'g', 6);
}

// An expanding filler of the status bar.
QWidget *newStretch()
{
    // Stretches share the spare width of the status bar between the labels.
    auto *stretch = new ToolBarStretch();
    stretch->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    return stretch;
}

QWidget *newSpacer()
{
    // A fixed 5-pixel gap between status bar controls.
    auto *spacer = new ToolBarSpacer();
    spacer->setFixedWidth(5);
    return spacer;
}

// The tab the window starts on: the stored one, or, when the account has no
// tab for that list (it may only upload, say), the other tab of the same
// pair, so that the list shown is the one whose tab is highlighted.
MyTabBar::TabName StartTab(int stored, bool mayDownload, bool mayUpload)
{
    // E.g. stored UploadedTab for a download-only account: finished is true, upload flips to
    // false, and DownloadedTab results. With neither right the flip still happens and an upload
    // tab is returned, though BuildTabs then hides the tabs.
    const bool finished = stored == MyTabBar::DownloadedTab || stored == MyTabBar::UploadedTab;
    bool upload = stored == MyTabBar::UploadTab || stored == MyTabBar::UploadedTab;
    if (upload ? !mayUpload : !mayDownload)
        upload = !upload;
    if (finished)
        return upload ? MyTabBar::UploadedTab : MyTabBar::DownloadedTab;
    return upload ? MyTabBar::UploadTab : MyTabBar::DownloadTab;
}

// Makes a borderless 16 by 16 checkable button whose icon shows the on picture when checked and
// the off picture when not.
void setUpToggleButton(QToolButton &button, const QString &on, const QString &off)
{
    QIcon icon;
    icon.addFile(on, QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(off, QSize(), QIcon::Normal, QIcon::Off);
    button.setIcon(icon);
    button.setCheckable(true);
    button.setStyleSheet(QStringLiteral("QToolButton { border: none; margin: 0; padding: 0; }"));
    button.setCursor(Qt::PointingHandCursor);
    button.setFixedSize(16, 16);
}
} // namespace

// The build steps run in order: the strip's layout from BuildMenus feeds BuildChartBars, the
// layout is restored once all named bars exist, and the texts, state and timers come after the
// widgets they touch.
void Zevra::SetupWidgets()
{
    // Widgets appended here join DesktopTools' list of guarded pointers, which become null if a
    // widget is deleted first.
    QList<QPointer<QWidget>> &paletteWidgets = DesktopTools::instance()->widgets;
    const quint32 rights = Global::UserAccount.permissionFlags;
    const bool mayDownload = rights & Account::MayDownload;
    const bool mayUpload = rights & Account::MayUpload;

    setWindowIcon(QIcon(QStringLiteral(":/Zevra/icon")));
    ui.toolBar->setObjectName(QStringLiteral("MainMenu"));

    BuildStatusBar();
    QHBoxLayout *stripLayout = BuildMenus(mayDownload, mayUpload);
    BuildChartBars(stripLayout);
    // restoreState places tool bars by object name, so it runs after MainMenu, StatusBar,
    // SmallMenu, DlChart and UlChart have all been created.
    RestoreLayout();
    // BuildTabs places tabStrip, made in BuildMenus, in the row between the two tab bars.
    BuildTabs(mayDownload, mayUpload);

    // The stored state is no user's toggle: UpdateStatusBar blocks the
    // controls' signals while it sets them.
    UpdateStatusBar(FullUpdate);

    BuildTrayMenu();
    ConnectWindowSignals();
    setWindowTitle(QStringLiteral("Zevra v") + programVersionText());
    trayIcon.setToolTip(windowTitle());

    // In the order of Tasks::Table.
    Tasks::instance()->tables = { ui.DownloadList, ui.DownloadedList, ui.UploadList, ui.UploadedList };
    // Each call pairs an active list with its finished list.
    SetupLists(ui.DownloadList, ui.DownloadedList);
    SetupLists(ui.UploadList, ui.UploadedList);

    SetPictures();
    // SetTexts names tabs by index, so the tabs from BuildTabs must exist first.
    SetTexts();
    paletteWidgets.append(&statusToolBar);
    StyleCharts();

    // Applied after RestoreLayout, so the menu settings override the visibility the restored state
    // gave.
    ui.toolBar->setVisible(SettingKeys::BigMenuIcons.value().toBool());
    if (!SettingKeys::SmallMenuIcons.value().toBool())
        smallMenu.hide();

    // Timers start once the lists and charts they update exist.
    StartTicks();
    connect(ZevraHostClient::instance(), &ZevraHostClient::forceLogout, this, &Zevra::userLoggedOut);
    // Storing the version now keeps the next start's check in RestoreLayout from clearing the
    // header states.
    SettingKeys::ProgramVersion.setValue(programVersionText());
}

void Zevra::BuildStatusBar()
{
    // The status bar: five texts between stretches, then the speed limit,
    // the clipboard watch and the after-transfer shutdown.
    statusToolBar.setObjectName(QStringLiteral("StatusBar"));
    addToolBar(Qt::BottomToolBarArea, &statusToolBar);
    statusToolBar.setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // The speed, remaining and files texts and the limit's caption give
    // way to the limit box and the buttons in a narrow window, in the
    // shorter forms they are given; the account text stays whole.
    for (int i = 0; i < 5; ++i)
        statusLabels.append(new Win7Label(QString()));
    connect(&limitBox, SIGNAL(valueChanged(int)), this, SLOT(statusBarLimitBox_valueChanged(int)));
    connect(&shutdownButton, &QToolButton::toggled, this, &Zevra::statusBarButton_triggered);
    connect(&clipboardButton, &QToolButton::toggled, this, &Zevra::statusBarButton_triggered);
    // The arrows move the limit by 50 of the unit its suffix names.
    limitBox.setSingleStep(50);
    setUpToggleButton(shutdownButton, QStringLiteral(":/Zevra/shutdown_on"), QStringLiteral(":/Zevra/shutdown_off"));
    setUpToggleButton(clipboardButton, QStringLiteral(":/Zevra/clipboard_on"), QStringLiteral(":/Zevra/clipboard_off"));
    // Each label sits between stretches with a separator before every label but the first, and the
    // last has no trailing stretch, so it meets the controls; five labels give 9 stretches and 4
    // separators.
    for (int i = 0; i < statusLabels.size(); ++i) {
        if (i > 0)
            statusToolBar.addWidget(new MyToolSeparator(true));
        statusToolBar.addWidget(newStretch());
        statusToolBar.addWidget(statusLabels.at(i));
        if (i < statusLabels.size() - 1)
            statusToolBar.addWidget(newStretch());
    }
    // The controls follow, each between spacers and divided by separators.
    statusToolBar.addWidget(newSpacer());
    statusToolBar.addWidget(&limitBox);
    statusToolBar.addWidget(newSpacer());
    statusToolBar.addWidget(new MyToolSeparator(true));
    statusToolBar.addWidget(newSpacer());
    statusToolBar.addWidget(&clipboardButton);
    statusToolBar.addWidget(newSpacer());
    statusToolBar.addWidget(new MyToolSeparator(true));
    statusToolBar.addWidget(newSpacer());
    statusToolBar.addWidget(&shutdownButton);
    statusToolBar.addWidget(newSpacer());
    DesktopTools::instance()->widgets.append(&limitBox);
}

// Drops the add actions the account may not use from the big tool bar, builds the small menu, and
// returns the strip's layout for the chart bars.
QHBoxLayout *Zevra::BuildMenus(bool mayDownload, bool mayUpload)
{
    if (!mayUpload)
        ui.toolBar->removeAction(ui.actionWyslij_plik);
    if (!mayDownload)
        ui.toolBar->removeAction(ui.actionDodaj_plik);

    // The strip between the tab bars holds the small menu, the charts near
    // the tabs and the login form.
    tabStrip = new TabsStretch(this);
    tabStrip->setObjectName(QStringLiteral("ts"));
    // The object-name selector keeps the border on the strip itself rather than on the widgets in
    // it.
    tabStrip->setStyleSheet(QStringLiteral("QWidget#ts { border-bottom: 1px solid #828790; }"));
    auto *stripLayout = new QHBoxLayout(tabStrip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);

    smallMenu.setObjectName(QStringLiteral("SmallMenu"));
    smallMenu.setStyleSheet(QStringLiteral("QToolBar { border: 0; margin-top: 2px; }"));
    // A draggable small menu docks in the top area; otherwise it is fixed first in the strip.
    if (SettingKeys::DraggableSmallMenu.value().toBool())
        addToolBar(Qt::TopToolBarArea, &smallMenu);
    else
        stripLayout->addWidget(&smallMenu, 0, Qt::AlignBottom);
    if (mayDownload)
        smallMenu.addWidget(new MyToolButton(nullptr, QStringLiteral("menu_download"), ui.actionDodaj_plik));
    if (mayUpload)
        smallMenu.addWidget(new MyToolButton(nullptr, QStringLiteral("menu_upload"), ui.actionWyslij_plik));
    // The separator after the add buttons appears only when one of them was added.
    if (mayDownload || mayUpload)
        smallMenu.addWidget(new MyToolSeparator(false));
    smallMenu.addWidget(new MyToolButton(nullptr, QStringLiteral("menu_start"), ui.actionWznow));
    smallMenu.addWidget(new MyToolButton(nullptr, QStringLiteral("menu_pause"), ui.actionWstrzymaj));
    smallMenu.addWidget(new MyToolButton(nullptr, QStringLiteral("menu_delete"), ui.actionUsun));
    smallMenu.addWidget(new MyToolSeparator(false));
    smallMenu.addWidget(new MyToolButton(nullptr, QStringLiteral("menu_settings"), ui.actionUstawienia));
    // The account-dependent buttons are appended after Settings.
    correctToolbarButtons();
    ui.toolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0; }"));
    prepareAnonymousWidgets();
    return stripLayout;
}

// Builds one ChartToolBar per chart, in the strip or docked as its setting says, all at the stored
// chart height.
void Zevra::BuildChartBars(QHBoxLayout *stripLayout)
{
    const int chartHeight = SettingKeys::SpeedChartHeight.value().toInt();
    const auto setUpChartBar = [&](PerformanceChart &chart, const SettingKey &nearTabs, const QString &name) {
        auto *bar = new ChartToolBar(this);
        bar->setStyleSheet(QStringLiteral("QToolBar { border: 0; padding: 0; }"));
        bar->setMinimumWidth(100);
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        if (nearTabs.value().toBool()) {
            stripLayout->addWidget(bar);
            // In the strip the chart lets mouse events through to the strip beneath it.
            bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            // Without an area given, the bar docks at the top.
            addToolBar(bar);
        }
        // The object name lets restoreState and saveState find this bar.
        bar->setObjectName(name);
        bar->addWidget(&chart);
        bar->resize(chart.size());
        bar->setFixedHeight(chartHeight);
        return bar;
    };
    downloadChartBar = setUpChartBar(downloadChart, SettingKeys::DownloadChartNearTabs, QStringLiteral("DlChart"));
    uploadChartBar = setUpChartBar(uploadChart, SettingKeys::UploadChartNearTabs, QStringLiteral("UlChart"));
}

void Zevra::RestoreLayout()
{
    // The layout the user left.
    restoreState(UnpackState(SettingKeys::MainToolBarsState.value().toString()), 0);
    // An empty geometry, as on a first start, leaves the default size.
    const QString geometry = SettingKeys::WindowGeometryState.value().toString();
    if (!geometry.isEmpty())
        restoreGeometry(UnpackState(geometry));

    // Keys and lists pair by position, in an order unlike that of Tasks::tables.
    const QList<const SettingKey *> headerKeys { &SettingKeys::DownloadListState, &SettingKeys::UploadListState,
        &SettingKeys::DownloadedListState, &SettingKeys::UploadedListState };
    const QList<MyListWidget *> headerLists { ui.DownloadList, ui.UploadList, ui.DownloadedList, ui.UploadedList };
    // A missing version reads as 0 and counts as old. E.g. stored "1.90": 1.90 < 1.96, so the four
    // header states are removed and synced before the loop below reads them.
    if (SettingKeys::ProgramVersion.value().toFloat() < FirstVersionWithCurrentColumns) {
        for (const SettingKey *key : headerKeys)
            key->remove();
        Tools::instance()->Settings()->sync();
    }
    for (int i = 0; i < headerLists.size(); ++i) {
        const QString state = headerKeys.at(i)->value().toString();
        if (!state.isEmpty())
            headerLists.at(i)->header()->restoreState(UnpackState(state));
    }
    for (int i = 0; i < headerLists.size(); ++i) {
        QHeaderView *header = headerLists.at(i)->header();
        // A header under 100 pixels is reset and its key removed; dontSaveStates then stops
        // closeEvent and the sort handler from writing any header state for the rest of the run.
        if (header->length() < NarrowestHeader) {
            header->reset();
            header->setStretchLastSection(true);
            headerKeys.at(i)->remove();
            setProperty("dontSaveStates", 1);
        } else if (headerKeys.at(i)->isStored()) {
            // The list set-up keeps the widths the user chose.
            headerLists.at(i)->setProperty("headerStateRestored", true);
        }
        // The sort the user chooses is kept at once, not only when the
        // window closes: after a kill or a crash the next start places the
        // rows it loads the same way.
        connect(header, &QHeaderView::sortIndicatorChanged, this, [this, header, key = headerKeys.at(i)] {
            // Read at each sort change, so a reset header on any list stops saving for all four.
            if (property("dontSaveStates").toInt() == 0)
                key->setValue(PackState(header->saveState()));
        });
    }
}

// Adds one tab per allowed direction to each bar, downloads first, so the indices match those
// SetTexts uses.
void Zevra::BuildTabs(bool mayDownload, bool mayUpload)
{
    QList<QPointer<QWidget>> &paletteWidgets = DesktopTools::instance()->widgets;
    paletteWidgets.append(&smallMenu);
    paletteWidgets.append(&activeTabs);
    paletteWidgets.append(&finishedTabs);

    if (mayDownload) {
        activeTabs.addTab(QIcon(QStringLiteral(":/Zevra/tab_download")), QString());
        finishedTabs.addTab(QIcon(QStringLiteral(":/Zevra/tab_done")), QString());
    }
    if (mayUpload) {
        activeTabs.addTab(QIcon(QStringLiteral(":/Zevra/tab_upload")), QString());
        finishedTabs.addTab(QIcon(QStringLiteral(":/Zevra/tab_done")), QString());
    }
    connect(&activeTabs, &MyTabBar::currentChanged, this, &Zevra::on_tabWidget_currentChanged);
    connect(&finishedTabs, &MyTabBar::currentChanged, this, &Zevra::on_tabWidget_currentChanged);
    const MyTabBar::TabName activeTab = StartTab(SettingKeys::ActiveTab.value().toInt(), mayDownload, mayUpload);
    // Both bars start on the same tab, which StartTab has already made one the account has.
    activeTabs.setCurrentTab(activeTab);
    finishedTabs.setCurrentTab(activeTab);
    if (!mayDownload && !mayUpload)
        ui.tabWidget->hide();
    // In the row: active tabs, then the strip with stretch factor 1 taking the spare width, then
    // finished tabs.
    ui.horizontalLayout_2->addWidget(&activeTabs, 0, Qt::AlignBottom);
    ui.horizontalLayout_2->addWidget(tabStrip, 1, Qt::AlignBottom);
    ui.horizontalLayout_2->addWidget(&finishedTabs, 0, Qt::AlignBottom);
}

void Zevra::BuildTrayMenu()
{
    // The tray menu shares these actions with the window, so their icons and texts apply to both.
    trayMenu.addAction(ui.actionInfo);
    trayMenu.addAction(ui.actionPrzywr);
    trayMenu.addAction(ui.actionZako_cz);
    trayIcon.setIcon(QIcon(QStringLiteral(":/Zevra/icon")));
    trayIcon.setContextMenu(&trayMenu);
}

void Zevra::ConnectWindowSignals()
{
    Tasks *tasks = Tasks::instance();
    // Queued, so placing the window in the tray runs after the changeEvent that emits it has
    // returned.
    connect(this, &Zevra::signalPlaceToTray, this, &Zevra::slotPlaceToTray, Qt::QueuedConnection);
    connect(&trayIcon, &QSystemTrayIcon::activated, this, &Zevra::iconActivated);
    connect(tasks, &Tasks::signalMessage, this, &Zevra::showTrayMessage);
    connect(tasks, &Tasks::signalShutdown, this, &Zevra::ShutdownActions);
    connect(tasks, &Tasks::downloadAsked, this, &Zevra::AddDownloadTask);
    connect(ui.actionUsu_z_dysku, &QAction::triggered, this, &Zevra::on_actionUsun_triggered);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &Zevra::clipboardChanged);
    connect(&keyFilter, &KeyEventFilter::KeyPressed, this, &Zevra::ListKeyPress);
    connect(tasks, &Tasks::queueChanged, this, &Zevra::ShowQueueFigures);
}

// Gives an active list and its finished list the same style, key filter and columns; only the
// active one may be reordered.
void Zevra::SetupLists(MyListWidget *active, MyListWidget *finished)
{
    // Only the upload active list takes files dropped on it.
    if (active == ui.UploadList) {
        active->acceptFiles = true;
        connect(active, &MyListWidget::filesDropped, this, &Zevra::processDroppedFiles);
    }
    // Each selection change is counted; a change in a finished list also refreshes the whole
    // status bar at once.
    connect(active, &QTreeWidget::itemSelectionChanged, this, [this] { ++selectionChanges; });
    connect(finished, &QTreeWidget::itemSelectionChanged, this, [this] {
        ++selectionChanges;
        UpdateStatusBar(FullUpdate);
    });

    const QString style = QStringLiteral("QTreeWidget { outline: none; border: 1px solid #828790; border-top: 0; } "
                                         "QTreeWidget::item { height: 21px; }");
    active->setStyleSheet(style);
    finished->setStyleSheet(style);
    active->allowReorder = true;
    // Rows dragged to a new place change the order the queue starts them in.
    connect(active, &MyListWidget::taskDropped, this, [] { Tasks::instance()->Save(false); });
    active->installEventFilter(&keyFilter);
    finished->installEventFilter(&keyFilter);

    FitColumns(active, finished);
    // Rows in a finished list cannot be dragged.
    finished->setDragDropEnabled(false);

    DesktopTools::instance()->widgets << active->header() << finished->header() << active << finished;
}

// Each action gets its resource icon by name, plus a "hover" property naming a picture where one
// is listed; nullptr entries get no property.
void Zevra::SetPictures()
{
    const struct
    {
        QAction *action;
        const char *picture;
        const char *hover;
    } pictures[] = {
        { ui.actionDodaj_plik, "download_big", "menu_download" },
        { ui.actionWyslij_plik, "upload_big", "menu_upload" },
        { ui.actionWznow, "start", "start" },
        { ui.actionWstrzymaj, "pause_big", "pause_big" },
        { ui.actionUsun, "delete_big", "menu_delete" },
        { ui.actionUstawienia, "settings_big", "menu_settings" },
        { ui.actionPoka_hashcode, "showHC", "showHC" },
        { ui.actionDelAllDone, "ok", "ok" },
        { ui.actionZako_cz, "menu_delete_hover", nullptr },
        { ui.actionPrzywr, "restore", nullptr },
        { ui.actionPrzenie_do_kolejki, "queue_icon", "queue_icon" },
        { ui.actionOtw_rz_folder_pobierania, "folder", "folder" },
        { ui.actionOtw_rz_folder_z_danymi_upload_W, "folder", "folder" },
        { ui.actionInfo, "info", nullptr },
        { ui.actionPanel_moderatora, "moderator", nullptr },
        { ui.actionZmie_folder_docelowy, "edit_folder", "edit_folder" },
        { ui.actionDodaj_transfer, "add_transfer", nullptr },
        { ui.actionUsu_z_dysku, "trash_delete", "trash_delete" },
        { ui.actionAccount_Information, "account_info_big", nullptr },
        { ui.actionModerate, "menu_moderator", "menu_moderator" },
    };
    for (const auto &entry : pictures) {
        entry.action->setIcon(QIcon(QStringLiteral(":/Zevra/") + QLatin1String(entry.picture)));
        if (entry.hover)
            entry.action->setProperty("hover", QString::fromLatin1(entry.hover));
    }

    // Status icons are kept in Tasks for the rows; statuses not inserted here have no entry in the
    // hash.
    QHash<Task::TaskStatus, QIcon> &statusIcons = Tasks::instance()->statusIcons;
    statusIcons.insert(Task::Connecting, QIcon(QStringLiteral(":/Zevra/refresh")));
    statusIcons.insert(Task::Transferring, QIcon(QStringLiteral(":/Zevra/start_hover")));
    statusIcons.insert(Task::Paused, QIcon(QStringLiteral(":/Zevra/pause_big_hover")));
    statusIcons.insert(Task::Done, QIcon(QStringLiteral(":/Zevra/ok_hover")));
    statusIcons.insert(Task::Reconnecting, QIcon(QStringLiteral(":/Zevra/menu_delete_hover")));
    statusIcons.insert(Task::Queueing, QIcon(QStringLiteral(":/Zevra/queue_icon_hover")));
}

void Zevra::StyleCharts()
{
    QList<QPointer<QWidget>> &paletteWidgets = DesktopTools::instance()->widgets;
    // Each chart's style is read from the style number stored in its setting.
    downloadChart.setStyle(PerformanceChart::readChartStyle(
        PerformanceChart::chartStyleByNumber(SettingKeys::DownloadChartStyle.value().toInt())));
    uploadChart.setStyle(PerformanceChart::readChartStyle(
        PerformanceChart::chartStyleByNumber(SettingKeys::UploadChartStyle.value().toInt())));
    paletteWidgets.append(&downloadChart);
    paletteWidgets.append(&uploadChart);
}

void Zevra::StartTicks()
{
    connect(&speedTimer, &QTimer::timeout, this, &Zevra::UpdateSpeeds);
    // Speeds refresh every 2000 ms and sizes every 100 ms; transferStarted also calls
    // WakeSizeTick.
    speedTimer.start(2000);
    connect(&sizeTimer, &QTimer::timeout, this, &Zevra::UpdateSizes);
    sizeTimer.start(100);
    connect(Tasks::instance(), &Tasks::transferStarted, this, &Zevra::WakeSizeTick);
}
