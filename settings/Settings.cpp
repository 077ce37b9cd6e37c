// Settings: construction, the page list, the loaded rule and closing.
#include "Settings.h"

#include "core/DesktopTools.h"
#include "core/SettingKeys.h"
#include "core/Tools.h"
#include "feeds/Crontab.h"
#include "feeds/FeedCheckGuard.h"
#include "mainwindow/Zevra.h"
#include "settings/SettingsItemDelegate.h"
#include "transfer/Tasks.h"
#include "widgets/PerformanceChart.h"
#include "widgets/QtWin.h"
#include "widgets/QxtCheckComboBox.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTimeEdit>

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

// What a bound control shows, as its key stores it. The check combo box is a
// combo box too: it is asked first.
QVariant ControlValue(const QWidget *control)
{
    if (auto *days = qobject_cast<const QxtCheckComboBox *>(control))
        return days->checkedItems();
    if (auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentIndex();
    if (auto *group = qobject_cast<const QGroupBox *>(control))
        return group->isChecked();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->isChecked();
    if (auto *spin = qobject_cast<const QSpinBox *>(control))
        return spin->value();
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(control))
        return spin->value();
    if (auto *slider = qobject_cast<const QAbstractSlider *>(control))
        return slider->value();
    if (auto *time = qobject_cast<const QTimeEdit *>(control))
        return time->time();
    if (auto *field = qobject_cast<const QLineEdit *>(control))
        return field->text();
    Q_ASSERT_X(false, "ControlValue", "a control of a kind no row binds");
    return QVariant();
}

void ShowValue(QWidget *control, const QVariant &value)
{
    if (auto *days = qobject_cast<QxtCheckComboBox *>(control))
        days->setCheckedItems(value.toStringList());
    else if (auto *box = qobject_cast<QComboBox *>(control))
        box->setCurrentIndex(value.toInt());
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setChecked(value.toBool());
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setChecked(value.toBool());
    else if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value.toInt());
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(control))
        spin->setValue(value.toDouble());
    else if (auto *slider = qobject_cast<QAbstractSlider *>(control))
        slider->setValue(value.toInt());
    else if (auto *time = qobject_cast<QTimeEdit *>(control))
        time->setTime(value.toTime());
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        field->setText(value.toString());
    else
        Q_ASSERT_X(false, "ShowValue", "a control of a kind no row binds");
}
} // namespace

QVector<Settings::Binding> Settings::bindings() const
{
    return generalBindings() + connectionBindings() + notificationBindings() + appearanceBindings() + feedBindings()
        + shutdownBindings();
}

void Settings::loadControl(const Binding &row)
{
    const QVariant value = row.key->value();
    // A key without a default leaves its control as the form made it.
    if (!value.isValid())
        return;
    ShowValue(row.control, row.folder ? QDir::toNativeSeparators(value.toString()) : value);
}

void Settings::storeControl(QWidget *control)
{
    for (const Binding &row : bindings()) {
        if (row.control != control)
            continue;
        const QVariant value = ControlValue(control);
        row.key->setValue(row.folder ? QDir::fromNativeSeparators(value.toString()) : value);
        return;
    }
    Q_ASSERT_X(false, "Settings::storeControl", "a control without a row");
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

    fillThemes();
    loadSystemStart();
    loadRows();
    const QString downloadFolder = ui.downloadFolder->text();
    loadSettingsFolder();
    connectControls();
    setupFolderCompletion();
    fillLanguages();
    fillPorts();
    setupPageList();
    followLoadedControls();
    setupFeedsPage(downloadFolder);

    updatePalettes();
    loaded = true;
    setTexts();
}

void Settings::fillThemes()
{
    const QString theme = SettingKeys::ApplicationTheme.value().toString();
    QStringList styles = QStyleFactory::keys();
    styles.removeAll(QStringLiteral("GTK+"));
    ui.appStyle->addItems(styles);
    SelectText(ui.appStyle, theme);
}

void Settings::loadSystemStart()
{
    // The two start-up boxes have no key: the crontab is their store. The
    // listing goes through the same program the scheduler edits with.
    QByteArray table;
    if (Crontab().List(&table)) {
        ui.systemStart->setChecked(table.contains(" # Zevra\n"));
        ui.rssCheckWithSystemStart->setChecked(table.contains(" # Zevra feed check (boot)\n"));
    }
}

void Settings::loadRows()
{
    // The style boxes are filled before the rows pick their entries.
    defaultChartStyles = PerformanceChart::getDefaultStyles();
    customChartStyles = SettingKeys::CustomChartStyles.value().toStringList();
    loadChartStylesheets(false, false);
    for (const Binding &row : bindings())
        loadControl(row);
    // A box left unchecked by the stored value sent no signal: set the
    // enabled states explicitly (nothing is written while not loaded).
    ui.PaletteModifier->setEnabled(ui.modifyPalette->isChecked());
    on_closeQITimer_stateChanged(ui.closeQITimer->checkState());
    on_downloadShutownCheckbox_stateChanged(0);
    on_uploadShutdownCheckbox_stateChanged(0);
    on_showDlGraph_stateChanged(0);
    on_showUlGraph_stateChanged(0);
}

void Settings::loadSettingsFolder()
{
    // Where the settings live: beside the program exactly when the store's
    // file is in the program folder (a folder whose name merely starts
    // with the program folder's is another folder).
    Tools *tools = Tools::instance();
    const QString appFolder = tools->FixPath(tools->ApplicationDir());
    const QString settingsFolder
        = tools->FixPath(QFileInfo(tools->GetSettingsFile(QStringLiteral("settings.ini"))).absolutePath());
    const bool portable = settingsFolder == appFolder;
    ui.settingsDirThis->setChecked(portable);
    ui.settingsDirAppData->setChecked(!portable);
    ui.settingsDirAppData->setToolTip(tools->FixPath(QStandardPaths::writableLocation(QStandardPaths::DataLocation)));
    ui.settingsDirThis->setToolTip(appFolder);
}

void Settings::connectControls()
{
    connect(ui.settingsDirAppData, &QWidget::customContextMenuRequested, this,
        &Settings::settingsDir_customContextMenuRequested);
    connect(ui.settingsDirThis, &QWidget::customContextMenuRequested, this,
        &Settings::settingsDir_customContextMenuRequested);
    connect(ui.downloadChartStyle, &QWidget::customContextMenuRequested, this, &Settings::editChartStyleContextMenu);
    connect(ui.uploadChartStyle, &QWidget::customContextMenuRequested, this, &Settings::editChartStyleContextMenu);
    connect(ui.language, &QWidget::customContextMenuRequested, this, &Settings::languageContextMenu);
    connect(ui.settingsDirAppData, &QRadioButton::toggled, this, &Settings::settingsDir_toggled);
    connect(ui.settingsDirThis, &QRadioButton::toggled, this, &Settings::settingsDir_toggled);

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
}

void Settings::setupFolderCompletion()
{
    dirCompleter.setMaxVisibleItems(15);
    dirModel.setFilter(QDir::Dirs | QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    dirModel.setRootPath(QString());
    dirCompleter.setModel(&dirModel);
    dirCompleter.setCaseSensitivity(Qt::CaseInsensitive);
    dirCompleter.setCompletionMode(QCompleter::PopupCompletion);
    ui.downloadFolder->setCompleter(&dirCompleter);
    ui.uploadFolder->setCompleter(&dirCompleter);
    ui.downloadFolder->defaultText = SettingKeys::DownloadsFolder.defaultValue().toString();
    ui.uploadFolder->defaultText = SettingKeys::UploadsFolder.defaultValue().toString();
}

void Settings::fillLanguages()
{
    const QLocale english(QLocale::English);
    const QLocale polish(QLocale::Polish);
    ui.language->addItem(QIcon(QStringLiteral(":/Zevra/flag_en")), english.nativeLanguageName(), english);
    ui.language->addItem(QIcon(QStringLiteral(":/Zevra/flag_pl")), polish.nativeLanguageName(), polish);
    const QString language = SettingKeys::Language.value().toString();
    if (language.endsWith(QLatin1String(".qm")) && QFileInfo::exists(language))
        addLanguageFile(language);
    else
        ui.language->setCurrentIndex(qMax(0, ui.language->findData(QLocale(language))));
    ui.language->installEventFilter(&keyFilter);
    connect(&keyFilter, &KeyEventFilter::FilesDropped, this, &Settings::langFileDropped);
}

void Settings::fillPorts()
{
    ui.fsport->addItems(FileServerPorts);
    ui.lsport->addItems(LoginServerPorts);
    SelectPort(ui.lsport, SettingKeys::LoginServerPort.value().toInt());
    SelectPort(ui.fsport, SettingKeys::FileServerPort.value().toInt());
}

void Settings::setupPageList()
{
    for (QWidget *widget : paletteWidgets())
        DesktopTools::instance()->widgets.append(widget);

    ui.listWidget->setItemDelegate(new SettingsItemDelegate(ui.listWidget));
    ui.listWidget->viewport()->setAttribute(Qt::WA_Hover, true);
    ui.listWidget->setCurrentItem(ui.listWidget->itemAt(0, 0));
}

void Settings::followLoadedControls()
{
    // The labels and the roundness widgets follow their controls even when
    // the stored value equals the form's and no signal came.
    on_systemTabs_stateChanged(ui.systemTabs->checkState());
    on_tabRoundness_valueChanged(ui.tabRoundness->value());
    on_performanceChartHeight_valueChanged(ui.performanceChartHeight->value());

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
}

void Settings::setupFeedsPage(const QString &downloadFolder)
{
    connect(&keyFilter, &KeyEventFilter::KeyPressed, this, &Settings::rssListKeyPress);
    ui.rssList->installEventFilter(&keyFilter);
    on_checkDaily_stateChanged(ui.checkDaily->checkState());
    on_checkHourly_stateChanged(ui.checkHourly->checkState());
    // New codes a feed check finds go to the main window's queue.
    connect(&rss, &RssController::UpdateReady, Tasks::instance(), &Tasks::downloadAsked);

    ui.rssDestination->addItems(SettingKeys::DownloadDirHistory.value().toStringList());
    ui.rssDestination->setCurrentIndex(0);
    ui.rssDestination->setCompleter(&dirCompleter);
    ui.rssDestination->defaultText = downloadFolder;

    fillFeedList();
    // Only one feed check runs at a time: the button offers none while a
    // check started elsewhere (the schedule, the main window) runs.
    connect(FeedCheckGuard::instance(), &FeedCheckGuard::runningChanged, this, &Settings::updateCheckNowButton);
    updateCheckNowButton();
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
    QList<QPointer<QWidget>> &widgets = DesktopTools::instance()->widgets;
    for (auto it = widgets.begin(); it != widgets.end();) {
        if (registered.contains(it->data()))
            it = widgets.erase(it);
        else
            ++it;
    }
    saveFeeds();
}
