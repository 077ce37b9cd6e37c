// Settings: construction, the page list, the loaded rule and closing.
#include "Settings.h"

#include "core/Tools.h"
#include "feeds/Crontab.h"
#include "feeds/FeedCheckGuard.h"
#include "mainwindow/Zevra.h"
#include "settings/SettingsItemDelegate.h"
#include "transfer/Tasks.h"
#include "widgets/MyHeaderView.h"
#include "widgets/MyListWidget.h"
#include "widgets/MyListWidgetItem.h"
#include "widgets/PerformanceChart.h"
#include "widgets/QtWin.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStyleFactory>

namespace {
const QStringList FileServerPorts = { QStringLiteral("80"), QStringLiteral("465"), QStringLiteral("587"),
    QStringLiteral("5075"), QStringLiteral("8000"), QStringLiteral("8080"), QStringLiteral("8553"),
    QStringLiteral("9922"), QStringLiteral("15003"), QStringLiteral("27030"), QStringLiteral("41119"),
    QStringLiteral("44949"), QStringLiteral("47624") };
const QStringList LoginServerPorts = { QStringLiteral("80"), QStringLiteral("5075"), QStringLiteral("8000"),
    QStringLiteral("8080"), QStringLiteral("8553"), QStringLiteral("15003"), QStringLiteral("27030"),
    QStringLiteral("41119"), QStringLiteral("44949"), QStringLiteral("47624") };

// Makes current the item whose text is `text`, or none.
void SelectText(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// A stored port that is none of the built-in ones (a service of one's own)
// is shown as one more choice, not as an empty box.
void SelectPort(QComboBox *box, int port)
{
    const QString text = QString::number(port);
    if (port > 0 && port < 65536 && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(text);
    SelectText(box, text);
}
} // namespace

QVariant Settings::Stored(const char *key, const QVariant &defaultValue)
{
    return Tools::instance()->Settings()->value(QLatin1String(key), defaultValue);
}

void Settings::Store(const char *key, const QVariant &value)
{
    Tools::instance()->Settings()->setValue(QLatin1String(key), value);
}

Settings::Settings(QWidget *parent, bool light)
    : QDialog(parent)
    , dirCompleter(this)
    , dirModel(&dirCompleter)
    , rss(this)
    , keyFilter(this)
    , light(light)
{
    if (light) {
        loaded = true;
        return;
    }

    ui.setupUi(this);
    setWindowFlags(Qt::Dialog);
    setAttribute(Qt::WA_QuitOnClose, false);
    Tools *tools = Tools::instance();

    const QString theme = Stored("Main/ApplicationTheme", QStringLiteral("Fusion")).toString();
    QStringList styles = QStyleFactory::keys();
    styles.removeAll(QStringLiteral("GTK+"));
    ui.appStyle->addItems(styles);
    SelectText(ui.appStyle, theme);

    const QString downloadFolder
        = QDir::toNativeSeparators(Stored("Main/DownloadsFolder", tools->DefaultDownloadsFolder()).toString());
    ui.downloadFolder->setText(downloadFolder);
    ui.uploadFolder->setText(
        QDir::toNativeSeparators(Stored("Main/UploadsFolder", tools->DefaultUploadsFolder()).toString()));

    // The two start-up boxes have no key: the crontab is their store. The
    // listing goes through the same program the scheduler edits with.
    QByteArray table;
    if (Crontab().List(&table)) {
        ui.systemStart->setChecked(table.contains(" # Zevra\n"));
        ui.rssCheckWithSystemStart->setChecked(table.contains(" # Zevra feed check (boot)\n"));
    }

    ui.startMinimized->setChecked(Stored("Main/StartMinimized", false).toBool());
    ui.minimizeToTray->setChecked(Stored("Main/MinimizeToTray", true).toBool());
    ui.lookForHashcode->setChecked(Stored("Main/LookForHashcodeInClipboard", true).toBool());
    ui.askBeforeClosing->setChecked(Stored("Main/AskBeforeClose", true).toBool());
    ui.modifyPalette->setChecked(Stored("Main/ModifyPalette", false).toBool());
    ui.autocleanup->setChecked(Stored("Main/AutoCleanup", false).toBool());
    ui.showSplash->setChecked(Stored("Main/ShowSplashScreen", true).toBool());
    ui.win7TaskbarMode->setChecked(Stored("Main/Win7TaskbarWholeQueue", false).toBool());
    ui.PaletteModifier->setEnabled(ui.modifyPalette->isChecked());
    ui.PaletteModifier->setValue(Stored("Main/PaletteModifier", 0).toInt());
    ui.showDlGraph->setChecked(Stored("Connection/DisplayDownloadSpeedChart", true).toBool());
    ui.showUlGraph->setChecked(Stored("Connection/DisplayUploadSpeedChart", true).toBool());
    ui.DownloadSpeedChartAlwaysVisible->setChecked(
        Stored("Connection/DownloadSpeedChartAlwaysVisible", false).toBool());
    ui.UploadSpeedChartAlwaysVisible->setChecked(Stored("Connection/UploadSpeedChartAlwaysVisible", false).toBool());
    ui.titleSpeedInfo->setChecked(Stored("Connection/TitleSpeedInfo", true).toBool());
    ui.dlSpeedLimit->setValue(Stored("Connection/DownloadSpeedLimit", 0).toInt());
    ui.ulSpeedLimit->setValue(Stored("Connection/UploadSpeedLimit", 0).toInt());
    ui.notifyDownloaded->setChecked(Stored("Notify/Downloaded", true).toBool());
    ui.notifyUploaded->setChecked(Stored("Notify/Uploaded", true).toBool());
    ui.checkBox_3->setChecked(Stored("Notify/NotifyOnMMB", true).toBool());
    ui.spinBox->setValue(Stored("Notify/StatusTime", 10).toInt());
    ui.closeQITimer->setChecked(Stored("Notify/CloseTimer", true).toBool());
    ui.QIDraggable->setChecked(Stored("Notify/Draggable", false).toBool());
    ui.QICloseOnClick->setChecked(Stored("Notify/CloseOnClick", true).toBool());
    ui.quickInfoShowQueue->setChecked(Stored("Notify/IncludeQueue", false).toBool());
    ui.qiShowHovered->setChecked(Stored("Notify/ShowWhenHovered", false).toBool());
    ui.downloadShutownCheckbox->setChecked(Stored("Shutdown/DownloadShutdownEnabled", false).toBool());
    ui.uploadShutdownCheckbox->setChecked(Stored("Shutdown/UploadShutdownEnabled", false).toBool());
    ui.downloadShutdownFiles->setValue(Stored("Shutdown/DownloadShutdownFiles", 0).toInt());
    ui.uploadShutdownFiles->setValue(Stored("Shutdown/UploadShutdownFiles", 0).toInt());
    ui.downloadShutdownAction->setCurrentIndex(Stored("Shutdown/DownloadShutdownAction", 0).toInt());
    ui.uploadShutdownAction->setCurrentIndex(Stored("Shutdown/UploadShutdownAction", 0).toInt());
    // A box left unchecked by the stored value sent no signal: set the
    // enabled states explicitly (nothing is written while not loaded).
    on_closeQITimer_stateChanged(ui.closeQITimer->checkState());
    on_downloadShutownCheckbox_stateChanged(0);
    on_uploadShutdownCheckbox_stateChanged(0);
    on_showDlGraph_stateChanged(0);
    on_showUlGraph_stateChanged(0);

    ui.defaultPassword->setText(Stored("Main/DefaultPassword", QString()).toString());

    // Where the settings live: beside the program exactly when the store's
    // file is in the program folder (a folder whose name merely starts
    // with the program folder's is another folder).
    const QString appFolder = tools->FixPath(tools->ApplicationDir());
    const QString settingsFolder
        = tools->FixPath(QFileInfo(tools->GetSettingsFile(QStringLiteral("settings.ini"))).absolutePath());
    const bool portable = settingsFolder == appFolder;
    ui.settingsDirThis->setChecked(portable);
    ui.settingsDirAppData->setChecked(!portable);
    ui.settingsDirAppData->setToolTip(tools->FixPath(QStandardPaths::writableLocation(QStandardPaths::DataLocation)));
    ui.settingsDirThis->setToolTip(appFolder);

    connect(ui.settingsDirAppData, &QWidget::customContextMenuRequested, this,
        &Settings::settingsDir_customContextMenuRequested);
    connect(ui.settingsDirThis, &QWidget::customContextMenuRequested, this,
        &Settings::settingsDir_customContextMenuRequested);
    connect(ui.downloadChartStyle, &QWidget::customContextMenuRequested, this, &Settings::editChartStyleContextMenu);
    connect(ui.uploadChartStyle, &QWidget::customContextMenuRequested, this, &Settings::editChartStyleContextMenu);
    connect(ui.language, &QWidget::customContextMenuRequested, this, &Settings::languageContextMenu);
    connect(ui.settingsDirAppData, &QRadioButton::toggled, this, &Settings::settingsDir_toggled);
    connect(ui.settingsDirThis, &QRadioButton::toggled, this, &Settings::settingsDir_toggled);

    ui.proxyGroupBox->setChecked(Stored("Connection/Proxy/Enabled", false).toBool());
    ui.proxyType->setCurrentIndex(Stored("Connection/Proxy/Type", 0).toInt());
    ui.proxyHost->setText(Stored("Connection/Proxy/Host", QString()).toString());
    ui.proxyPort->setValue(Stored("Connection/Proxy/Port", 9050).toInt());
    ui.proxyAuth->setChecked(Stored("Connection/Proxy/Auth", false).toBool());
    ui.proxyLogin->setText(Stored("Connection/Proxy/Username", QString()).toString());
    ui.proxyPass->setText(Stored("Connection/Proxy/Password", QString()).toString());
    connect(ui.proxyGroupBox, &QGroupBox::toggled, this, &Settings::setProxy);
    connect(ui.proxyType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Settings::setProxy);
    connect(ui.proxyAuth, &QCheckBox::stateChanged, this, &Settings::setProxy);
    connect(ui.proxyPort, QOverload<int>::of(&QSpinBox::valueChanged), this, &Settings::setProxy);
    connect(ui.proxyHost, &QLineEdit::textChanged, this, &Settings::setProxy);
    connect(ui.proxyLogin, &QLineEdit::textChanged, this, &Settings::setProxy);
    connect(ui.proxyPass, &QLineEdit::textChanged, this, &Settings::setProxy);
    // The credentials follow the group box too: they stay disabled while
    // the proxy is off.
    connect(
        ui.proxyGroupBox, &QGroupBox::toggled, this, [this] { on_proxyAuth_stateChanged(ui.proxyAuth->checkState()); });
    on_proxyAuth_stateChanged(ui.proxyAuth->checkState());

    dirCompleter.setMaxVisibleItems(15);
    dirModel.setFilter(QDir::Dirs | QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    dirModel.setRootPath(QString());
    dirCompleter.setModel(&dirModel);
    dirCompleter.setCaseSensitivity(Qt::CaseInsensitive);
    dirCompleter.setCompletionMode(QCompleter::PopupCompletion);
    ui.downloadFolder->setCompleter(&dirCompleter);
    ui.uploadFolder->setCompleter(&dirCompleter);
    ui.downloadFolder->defaultText = tools->DefaultDownloadsFolder();
    ui.uploadFolder->defaultText = tools->DefaultUploadsFolder();

    const QLocale english(QLocale::English);
    const QLocale polish(QLocale::Polish);
    ui.language->addItem(QIcon(QStringLiteral(":/Zevra/flag_en")), english.nativeLanguageName(), english);
    ui.language->addItem(QIcon(QStringLiteral(":/Zevra/flag_pl")), polish.nativeLanguageName(), polish);
    const QString language = Stored("Main/Language", QLocale::system().name()).toString();
    if (language.endsWith(QLatin1String(".qm")) && QFileInfo::exists(language))
        addLanguageFile(language);
    else
        ui.language->setCurrentIndex(qMax(0, ui.language->findData(QLocale(language))));

    ui.fsport->addItems(FileServerPorts);
    ui.lsport->addItems(LoginServerPorts);
    SelectPort(ui.lsport, Stored("Connection/LSPort", 47624).toInt());
    SelectPort(ui.fsport, Stored("Connection/FSPort", 47624).toInt());

    for (QWidget *widget : paletteWidgets())
        tools->widgets.append(widget);

    ui.listWidget->setItemDelegate(new SettingsItemDelegate(ui.listWidget));
    ui.listWidget->viewport()->setAttribute(Qt::WA_Hover, true);
    ui.listWidget->setCurrentItem(ui.listWidget->itemAt(0, 0));

    ui.language->installEventFilter(&keyFilter);
    connect(&keyFilter, &KeyEventFilter::FilesDropped, this, &Settings::langFileDropped);

    ui.systemListItems->setChecked(Stored("Appearance/SystemListItems", true).toBool());
    ui.systemProgressBar->setChecked(Stored("Appearance/SystemProgressBar", false).toBool());
    ui.transparentStatusBar->setChecked(Stored("Appearance/TransparentStatusBar", false).toBool());
    ui.transparentMainWindow->setChecked(Stored("Appearance/TransparentMainWindow", true).toBool());
    ui.smallMenuIcons->setChecked(Stored("Appearance/SmallMenuIcons", true).toBool());
    ui.smallMenuDrag->setChecked(Stored("Appearance/DraggableSmallMenu", false).toBool());
    ui.downloadChartNearTabs->setChecked(Stored("Appearance/DownloadChartNearTabs", true).toBool());
    ui.uploadChartNearTabs->setChecked(Stored("Appearance/UploadChartNearTabs", true).toBool());
    ui.bigMenuIcons->setChecked(Stored("Appearance/BigMenuIcons", false).toBool());
    ui.systemTabs->setChecked(Stored("Appearance/SystemTabs", false).toBool());
    ui.tabRoundness->setValue(Stored("Appearance/TabRoundness", 10).toInt());
    ui.performanceChartHeight->setValue(Stored("Appearance/SpeedChartHeight", 24).toInt());
    // The labels and the roundness widgets follow their controls even when
    // the stored value equals the form's and no signal came.
    on_systemTabs_stateChanged(ui.systemTabs->checkState());
    on_tabRoundness_valueChanged(ui.tabRoundness->value());
    on_performanceChartHeight_valueChanged(ui.performanceChartHeight->value());

    defaultChartStyles = PerformanceChart::getDefaultStyles();
    customChartStyles = Stored("Appearance/CustomChartStyles", QStringList()).toStringList();
    loadChartStylesheets(false, false);
    ui.downloadChartStyle->setCurrentIndex(Stored("Appearance/DownloadChartStyle", 0).toInt());
    ui.uploadChartStyle->setCurrentIndex(Stored("Appearance/UploadChartStyle", 0).toInt());

    if (!QtWin::isCompositionEnabled()) {
        ui.transparentMainWindow->hide();
        ui.transparentStatusBar->hide();
    }
    ui.browserintegration->hide();
    ui.win7TaskbarMode->hide();
    ui.rssCheckWhenIdle->hide();

    const QString clipLocation = Stored("Main/ClipboardAutoLocation", QStringLiteral("Last")).toString();
    if (clipLocation == QLatin1String("Last"))
        ui.clipDlLocationLast->setChecked(true);
    if (clipLocation == QLatin1String("Default"))
        ui.clipDlLocationDefault->setChecked(true);
    ui.downloadFromClipboardAutomatically->setChecked(Stored("Main/ClipboardAutoDownload", false).toBool());

    ui.rssDownloadAutomatically->setChecked(Stored("Feed/DownloadAutomatically", true).toBool());
    ui.rssCheckWithProgramStart->setChecked(Stored("Feed/CheckWithProgramStart", true).toBool());
    ui.rssCheckWhenIdle->setChecked(Stored("Feed/CheckOnSystemIdle", false).toBool());
    ui.checkHourly->setChecked(Stored("Feed/CheckHourly", false).toBool());
    ui.checkDaily->setChecked(Stored("Feed/CheckDaily", false).toBool());
    ui.rssHoursInterval->setValue(Stored("Feed/HoursInterval", 2).toDouble());
    const QVariant checkTime = Stored("Feed/CheckTime", QVariant());
    if (checkTime.isValid())
        ui.checkTime->setTime(checkTime.toTime());
    ui.checkDays->setCheckedItems(Stored("Feed/CheckDays", QStringList()).toStringList());
    connect(&keyFilter, &KeyEventFilter::KeyPressed, this, &Settings::rssListKeyPress);
    ui.rssList->installEventFilter(&keyFilter);
    on_checkDaily_stateChanged(ui.checkDaily->checkState());
    on_checkHourly_stateChanged(ui.checkHourly->checkState());
    // New codes a feed check finds go to the main window's queue.
    connect(&rss, &RssController::UpdateReady, Tasks::instance(), &Tasks::downloadAsked);

    const QString lastDir = Stored("Main/DownloadLastDir", downloadFolder).toString();
    ui.rssDestination->addItems(Stored("Main/DownloadDirHistory", QStringList(lastDir)).toStringList());
    ui.rssDestination->setCurrentIndex(0);
    ui.rssDestination->setCompleter(&dirCompleter);
    ui.rssDestination->defaultText = downloadFolder;

    MyListWidget *list = ui.rssList;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    MyHeaderView *header = list->header();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 20);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    list->blockSignals(true);
    list->setDragDropEnabled(false);
    header->showCheckBox = true;
    header->checkBoxOffset = QPoint(3, 0);
    connect(list, &QTreeWidget::itemChanged, this, &Settings::rssListItemChanged);
    connect(header, &MyHeaderView::checkBoxStateChanged, this, &Settings::rssHeaderCheckBoxStateChanged);
    connect(list, &QTreeWidget::itemSelectionChanged, this, &Settings::rssListSelectionChanged);
    int activeFeeds = 0;
    for (int i = 0; i < rss.m_items.size(); ++i) {
        insertNewFeedItem(i, rss.m_items.at(i));
        if (rss.m_items.at(i).active)
            ++activeFeeds;
    }
    header->checkState = activeFeeds == 0 ? 0 : activeFeeds == rss.m_items.size() ? 1 : 2;
    header->viewport()->update();
    auto *newEntry = new MyListWidgetItem();
    newEntry->setData(0, Qt::UserRole, true);
    QFont italic = newEntry->font(1);
    italic.setItalic(true);
    newEntry->setFont(1, italic);
    newEntry->setTextAlignment(1, Qt::AlignHCenter | Qt::AlignVCenter);
    newEntry->setForeground(1, QColor(Qt::gray));
    list->addTopLevelItem(newEntry);
    list->blockSignals(false);
    list->selectRow(0);
    // Only one feed check runs at a time: the button offers none while a
    // check started elsewhere (the schedule, the main window) runs.
    connect(FeedCheckGuard::instance(), &FeedCheckGuard::runningChanged, this, &Settings::updateCheckNowButton);
    updateCheckNowButton();

    updatePalettes();
    loaded = true;
    setTexts();
}

Settings::~Settings()
{
    // Closed dialogs saved their feeds already; one that dies with the
    // program would otherwise lose the edits.
    if (!light && loaded && !feedsSaved)
        saveFeeds();
}

void Settings::setTexts()
{
    ui.downloadShutdownFiles->setSpecialValueText(tr("all files"));
    ui.uploadShutdownFiles->setSpecialValueText(tr("all files"));
    ui.dlSpeedLimit->setSpecialValueText(tr("disabled"));
    ui.ulSpeedLimit->setSpecialValueText(tr("disabled"));
    ui.dlSpeedLimit->setSingleStep(50);
    ui.ulSpeedLimit->setSingleStep(50);
    // The feed list ends with the new-entry row, which the form does not
    // know of: it follows a language change here.
    const int rows = ui.rssList->topLevelItemCount();
    if (rows > 0)
        ui.rssList->topLevelItem(rows - 1)->setText(1, tr("[New entry]") + QString(18, QLatin1Char(' ')));
}

void Settings::on_listWidget_itemSelectionChanged()
{
    const QList<QListWidgetItem *> selected = ui.listWidget->selectedItems();
    if (!selected.isEmpty())
        ui.stackedWidget->setCurrentIndex(ui.listWidget->row(selected.first()));
}

void Settings::on_browserintegration_stateChanged(int) { }

QList<QWidget *> Settings::paletteWidgets() const
{
    return { ui.listWidget, ui.stackedWidget, ui.widget, ui.downloadChartStyle, ui.uploadChartStyle };
}

PerformanceChart *Settings::mainWindowChart(bool download) const
{
    Zevra *window = qobject_cast<Zevra *>(parentWidget());
    if (!window)
        return nullptr;
    return download ? &window->downloadChart : &window->uploadChart;
}

void Settings::beginNestedLoop()
{
    if (nestedLoops++ == 0) {
        ui.rssList->setEnabled(false);
        ui.rssItemGroupBox->setEnabled(false);
    }
}

void Settings::endNestedLoop()
{
    if (--nestedLoops > 0)
        return;
    ui.rssList->setEnabled(true);
    ui.rssItemGroupBox->setEnabled(true);
    if (closePending) {
        closePending = false;
        close();
    }
}

void Settings::saveFeeds()
{
    rss.Save();
    feedsSaved = true;
}

void Settings::closeEvent(QCloseEvent *event)
{
    // Deleting the dialog under a running nested loop would pull the
    // controller from under the loop's caller: close once it has ended.
    if (nestedLoops > 0) {
        closePending = true;
        event->ignore();
        return;
    }
    if (!loaded)
        return;
    const QList<QWidget *> registered = paletteWidgets();
    QList<QPointer<QWidget>> &widgets = Tools::instance()->widgets;
    for (auto it = widgets.begin(); it != widgets.end();) {
        if (registered.contains(it->data()))
            it = widgets.erase(it);
        else
            ++it;
    }
    saveFeeds();
}
