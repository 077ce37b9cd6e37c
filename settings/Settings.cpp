// Settings: construction, the page list, the loaded rule and closing.
#include "Settings.h"

#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "feeds/Crontab.h"
#include "feeds/FeedCheckGuard.h"
#include "mainwindow/Zevra.h"
#include "settings/SettingsItemDelegate.h"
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
} // namespace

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

    const QString theme = SettingKeys::ApplicationTheme.value().toString();
    QStringList styles = QStyleFactory::keys();
    styles.removeAll(QStringLiteral("GTK+"));
    ui.appStyle->addItems(styles);
    SelectText(ui.appStyle, theme);

    const QString downloadFolder = QDir::toNativeSeparators(SettingKeys::DownloadsFolder.value().toString());
    ui.downloadFolder->setText(downloadFolder);
    ui.uploadFolder->setText(QDir::toNativeSeparators(SettingKeys::UploadsFolder.value().toString()));

    // The two start-up boxes have no key: the crontab is their store. The
    // listing goes through the same program the scheduler edits with.
    QByteArray table;
    if (Crontab().List(&table)) {
        ui.systemStart->setChecked(table.contains(" # Zevra\n"));
        ui.rssCheckWithSystemStart->setChecked(table.contains(" # Zevra feed check (boot)\n"));
    }

    ui.startMinimized->setChecked(SettingKeys::StartMinimized.value().toBool());
    ui.minimizeToTray->setChecked(SettingKeys::MinimizeToTray.value().toBool());
    ui.lookForHashcode->setChecked(SettingKeys::LookForHashcodeInClipboard.value().toBool());
    ui.askBeforeClosing->setChecked(SettingKeys::AskBeforeClose.value().toBool());
    ui.modifyPalette->setChecked(SettingKeys::ModifyPalette.value().toBool());
    ui.autocleanup->setChecked(SettingKeys::AutoCleanup.value().toBool());
    ui.showSplash->setChecked(SettingKeys::ShowSplashScreen.value().toBool());
    ui.win7TaskbarMode->setChecked(SettingKeys::Win7TaskbarWholeQueue.value().toBool());
    ui.PaletteModifier->setEnabled(ui.modifyPalette->isChecked());
    ui.PaletteModifier->setValue(SettingKeys::PaletteModifier.value().toInt());
    ui.showDlGraph->setChecked(SettingKeys::DisplayDownloadSpeedChart.value().toBool());
    ui.showUlGraph->setChecked(SettingKeys::DisplayUploadSpeedChart.value().toBool());
    ui.DownloadSpeedChartAlwaysVisible->setChecked(SettingKeys::DownloadSpeedChartAlwaysVisible.value().toBool());
    ui.UploadSpeedChartAlwaysVisible->setChecked(SettingKeys::UploadSpeedChartAlwaysVisible.value().toBool());
    ui.titleSpeedInfo->setChecked(SettingKeys::TitleSpeedInfo.value().toBool());
    ui.dlSpeedLimit->setValue(SettingKeys::DownloadSpeedLimit.value().toInt());
    ui.ulSpeedLimit->setValue(SettingKeys::UploadSpeedLimit.value().toInt());
    ui.notifyDownloaded->setChecked(SettingKeys::NotifyDownloaded.value().toBool());
    ui.notifyUploaded->setChecked(SettingKeys::NotifyUploaded.value().toBool());
    ui.checkBox_3->setChecked(SettingKeys::NotifyOnMiddleClick.value().toBool());
    ui.spinBox->setValue(SettingKeys::StatusTime.value().toInt());
    ui.closeQITimer->setChecked(SettingKeys::StatusCloseTimer.value().toBool());
    ui.QIDraggable->setChecked(SettingKeys::StatusDraggable.value().toBool());
    ui.QICloseOnClick->setChecked(SettingKeys::StatusCloseOnClick.value().toBool());
    ui.quickInfoShowQueue->setChecked(SettingKeys::StatusIncludeQueue.value().toBool());
    ui.qiShowHovered->setChecked(SettingKeys::ShowStatusWhenHovered.value().toBool());
    ui.downloadShutownCheckbox->setChecked(SettingKeys::DownloadShutdownEnabled.value().toBool());
    ui.uploadShutdownCheckbox->setChecked(SettingKeys::UploadShutdownEnabled.value().toBool());
    ui.downloadShutdownFiles->setValue(SettingKeys::DownloadShutdownFiles.value().toInt());
    ui.uploadShutdownFiles->setValue(SettingKeys::UploadShutdownFiles.value().toInt());
    ui.downloadShutdownAction->setCurrentIndex(SettingKeys::DownloadShutdownAction.value().toInt());
    ui.uploadShutdownAction->setCurrentIndex(SettingKeys::UploadShutdownAction.value().toInt());
    // A box left unchecked by the stored value sent no signal: set the
    // enabled states explicitly (nothing is written while not loaded).
    on_closeQITimer_stateChanged(ui.closeQITimer->checkState());
    on_downloadShutownCheckbox_stateChanged(0);
    on_uploadShutdownCheckbox_stateChanged(0);
    on_showDlGraph_stateChanged(0);
    on_showUlGraph_stateChanged(0);

    ui.defaultPassword->setText(SettingKeys::DefaultPassword.value().toString());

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

    ui.proxyGroupBox->setChecked(SettingKeys::ProxyEnabled.value().toBool());
    ui.proxyType->setCurrentIndex(SettingKeys::ProxyType.value().toInt());
    ui.proxyHost->setText(SettingKeys::ProxyHost.value().toString());
    ui.proxyPort->setValue(SettingKeys::ProxyPort.value().toInt());
    ui.proxyAuth->setChecked(SettingKeys::ProxyAuth.value().toBool());
    ui.proxyLogin->setText(SettingKeys::ProxyUsername.value().toString());
    ui.proxyPass->setText(SettingKeys::ProxyPassword.value().toString());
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
    ui.downloadFolder->defaultText = tools->AppPath(QStringLiteral("Downloads"), true);
    ui.uploadFolder->defaultText = tools->AppPath(QStringLiteral("Uploads"), true);

    const QLocale english(QLocale::English);
    const QLocale polish(QLocale::Polish);
    ui.language->addItem(QIcon(QStringLiteral(":/Zevra/flag_en")), english.nativeLanguageName(), english);
    ui.language->addItem(QIcon(QStringLiteral(":/Zevra/flag_pl")), polish.nativeLanguageName(), polish);
    const QString language = SettingKeys::Language.value().toString();
    if (language.endsWith(QLatin1String(".qm")) && QFileInfo::exists(language))
        addLanguageFile(language);
    else
        ui.language->setCurrentIndex(qMax(0, ui.language->findData(QLocale(language))));

    ui.fsport->addItems(FileServerPorts);
    ui.lsport->addItems(LoginServerPorts);
    SelectText(ui.lsport, QString::number(SettingKeys::LoginServerPort.value().toInt()));
    SelectText(ui.fsport, QString::number(SettingKeys::FileServerPort.value().toInt()));

    for (QWidget *widget : paletteWidgets())
        tools->widgets.append(widget);

    ui.listWidget->setItemDelegate(new SettingsItemDelegate(ui.listWidget));
    ui.listWidget->viewport()->setAttribute(Qt::WA_Hover, true);
    ui.listWidget->setCurrentItem(ui.listWidget->itemAt(0, 0));

    ui.language->installEventFilter(&keyFilter);
    connect(&keyFilter, &KeyEventFilter::FilesDropped, this, &Settings::langFileDropped);

    ui.systemListItems->setChecked(SettingKeys::SystemListItems.value().toBool());
    ui.systemProgressBar->setChecked(SettingKeys::SystemProgressBar.value().toBool());
    ui.transparentStatusBar->setChecked(SettingKeys::TransparentStatusBar.value().toBool());
    ui.transparentMainWindow->setChecked(SettingKeys::TransparentMainWindow.value().toBool());
    ui.smallMenuIcons->setChecked(SettingKeys::SmallMenuIcons.value().toBool());
    ui.smallMenuDrag->setChecked(SettingKeys::DraggableSmallMenu.value().toBool());
    ui.downloadChartNearTabs->setChecked(SettingKeys::DownloadChartNearTabs.value().toBool());
    ui.uploadChartNearTabs->setChecked(SettingKeys::UploadChartNearTabs.value().toBool());
    ui.bigMenuIcons->setChecked(SettingKeys::BigMenuIcons.value().toBool());
    ui.systemTabs->setChecked(SettingKeys::SystemTabs.value().toBool());
    ui.tabRoundness->setValue(SettingKeys::TabRoundness.value().toInt());
    ui.performanceChartHeight->setValue(SettingKeys::SpeedChartHeight.value().toInt());
    // The labels and the roundness widgets follow their controls even when
    // the stored value equals the form's and no signal came.
    on_systemTabs_stateChanged(ui.systemTabs->checkState());
    on_tabRoundness_valueChanged(ui.tabRoundness->value());
    on_performanceChartHeight_valueChanged(ui.performanceChartHeight->value());

    defaultChartStyles = PerformanceChart::getDefaultStyles();
    customChartStyles = SettingKeys::CustomChartStyles.value().toStringList();
    loadChartStylesheets(false, false);
    ui.downloadChartStyle->setCurrentIndex(SettingKeys::DownloadChartStyle.value().toInt());
    ui.uploadChartStyle->setCurrentIndex(SettingKeys::UploadChartStyle.value().toInt());

    if (!QtWin::isCompositionEnabled()) {
        ui.transparentMainWindow->hide();
        ui.transparentStatusBar->hide();
    }
    ui.browserintegration->hide();
    ui.win7TaskbarMode->hide();
    ui.rssCheckWhenIdle->hide();

    const QString clipLocation = SettingKeys::ClipboardAutoLocation.value().toString();
    if (clipLocation == QLatin1String("Last"))
        ui.clipDlLocationLast->setChecked(true);
    if (clipLocation == QLatin1String("Default"))
        ui.clipDlLocationDefault->setChecked(true);
    ui.downloadFromClipboardAutomatically->setChecked(SettingKeys::ClipboardAutoDownload.value().toBool());

    ui.rssDownloadAutomatically->setChecked(SettingKeys::FeedDownloadAutomatically.value().toBool());
    ui.rssCheckWithProgramStart->setChecked(SettingKeys::FeedCheckWithProgramStart.value().toBool());
    ui.rssCheckWhenIdle->setChecked(SettingKeys::FeedCheckOnSystemIdle.value().toBool());
    ui.checkHourly->setChecked(SettingKeys::FeedCheckHourly.value().toBool());
    ui.checkDaily->setChecked(SettingKeys::FeedCheckDaily.value().toBool());
    ui.rssHoursInterval->setValue(SettingKeys::FeedHoursInterval.value().toDouble());
    const QVariant checkTime = SettingKeys::FeedCheckTime.value();
    if (checkTime.isValid())
        ui.checkTime->setTime(checkTime.toTime());
    ui.checkDays->setCheckedItems(SettingKeys::FeedCheckDays.value().toStringList());
    connect(&keyFilter, &KeyEventFilter::KeyPressed, this, &Settings::rssListKeyPress);
    ui.rssList->installEventFilter(&keyFilter);
    on_checkDaily_stateChanged(ui.checkDaily->checkState());
    on_checkHourly_stateChanged(ui.checkHourly->checkState());
    // New codes a feed check finds go to the main window's queue; a dialog
    // opened on its own has no queue to feed.
    if (Zevra *window = qobject_cast<Zevra *>(parent))
        connect(&rss, &RssController::UpdateReady, window, &Zevra::AddDownloadTask);

    const QString lastDir = SettingKeys::DownloadLastDir.value().toString();
    ui.rssDestination->addItems(SettingKeys::DownloadDirHistory.value().toStringList());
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
