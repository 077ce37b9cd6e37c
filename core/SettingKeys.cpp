// The keys of the settings store and their shared defaults.
#include "SettingKeys.h"

#include "core/Tools.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

SettingKey::SettingKey(const char *name, const QVariant &builtIn)
    : m_name(name)
    , m_builtIn(builtIn)
{ }

SettingKey::SettingKey(const char *name, DefaultFunction &computed)
    : m_name(name)
    , m_computed(&computed)
{ }

QString SettingKey::name() const
{
    return QLatin1String(m_name);
}

QVariant SettingKey::defaultValue() const
{
    return m_computed ? m_computed() : m_builtIn;
}

QVariant SettingKey::value() const
{
    QSettings *store = Tools::instance()->Settings();
    // A computed default may read the store itself: only when it is needed.
    return store->contains(name()) ? store->value(name()) : defaultValue();
}

QVariant SettingKey::value(const QVariant &readersDefault) const
{
    return Tools::instance()->Settings()->value(name(), readersDefault);
}

void SettingKey::setValue(const QVariant &value) const
{
    Tools::instance()->Settings()->setValue(name(), value);
}

bool SettingKey::isStored() const
{
    return Tools::instance()->Settings()->contains(name());
}

void SettingKey::remove() const
{
    Tools::instance()->Settings()->remove(name());
}

namespace {
QVariant DefaultDownloadsFolder()
{
    return Tools::instance()->DefaultDownloadsFolder();
}
QVariant DefaultUploadsFolder()
{
    return Tools::instance()->DefaultUploadsFolder();
}
QVariant SystemLanguage()
{
    return QLocale::system().name();
}
QVariant DownloadsFolderShown()
{
    return Tools::instance()->DownloadsFolder();
}
QVariant LastDownloadDirOnly()
{
    return QStringList { SettingKeys::DownloadLastDir.value().toString() };
}
QVariant DefaultPasswordValue()
{
    return SettingKeys::DefaultPassword.value();
}
QVariant ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}
} // namespace

namespace SettingKeys {
const SettingKey DownloadsFolder { "Main/DownloadsFolder", DefaultDownloadsFolder };
const SettingKey AutoCleanup { "Main/AutoCleanup", false };
const SettingKey ClipboardAutoDownload { "Main/ClipboardAutoDownload", false };
const SettingKey ClipboardAutoLocation { "Main/ClipboardAutoLocation", QStringLiteral("Last") };
const SettingKey UploadsFolder { "Main/UploadsFolder", DefaultUploadsFolder };
const SettingKey DefaultPassword { "Main/DefaultPassword", QString() };
const SettingKey StartMinimized { "Main/StartMinimized", false };
const SettingKey MinimizeToTray { "Main/MinimizeToTray", true };
const SettingKey LookForHashcodeInClipboard { "Main/LookForHashcodeInClipboard", true };
const SettingKey Win7TaskbarWholeQueue { "Main/Win7TaskbarWholeQueue", false };
const SettingKey Language { "Main/Language", SystemLanguage };
const SettingKey AskBeforeClose { "Main/AskBeforeClose", true };
const SettingKey ShowSplashScreen { "Main/ShowSplashScreen", true };

const SettingKey DownloadSpeedLimit { "Connection/DownloadSpeedLimit", 0 };
const SettingKey UploadSpeedLimit { "Connection/UploadSpeedLimit", 0 };
const SettingKey DisplayDownloadSpeedChart { "Connection/DisplayDownloadSpeedChart", true };
const SettingKey DownloadSpeedChartAlwaysVisible { "Connection/DownloadSpeedChartAlwaysVisible", false };
const SettingKey DisplayUploadSpeedChart { "Connection/DisplayUploadSpeedChart", true };
const SettingKey UploadSpeedChartAlwaysVisible { "Connection/UploadSpeedChartAlwaysVisible", false };
const SettingKey TitleSpeedInfo { "Connection/TitleSpeedInfo", true };
const SettingKey FileServerPort { "Connection/FSPort", 47624 };
const SettingKey LoginServerPort { "Connection/LSPort", 47624 };
const SettingKey ProxyEnabled { "Connection/Proxy/Enabled", false };
const SettingKey ProxyType { "Connection/Proxy/Type", 0 };
const SettingKey ProxyHost { "Connection/Proxy/Host", QString() };
const SettingKey ProxyPort { "Connection/Proxy/Port", 9050 };
const SettingKey ProxyAuth { "Connection/Proxy/Auth", false };
const SettingKey ProxyUsername { "Connection/Proxy/Username", QString() };
const SettingKey ProxyPassword { "Connection/Proxy/Password", QString() };

const SettingKey NotifyDownloaded { "Notify/Downloaded", true };
const SettingKey NotifyUploaded { "Notify/Uploaded", true };
const SettingKey NotifyOnMiddleClick { "Notify/NotifyOnMMB", true };
const SettingKey ShowStatusWhenHovered { "Notify/ShowWhenHovered", false };
const SettingKey StatusCloseTimer { "Notify/CloseTimer", true };
const SettingKey StatusTime { "Notify/StatusTime", 10 };
const SettingKey StatusDraggable { "Notify/Draggable", false };
const SettingKey StatusCloseOnClick { "Notify/CloseOnClick", true };
const SettingKey StatusIncludeQueue { "Notify/IncludeQueue", false };

const SettingKey TabRoundness { "Appearance/TabRoundness", 10 };
const SettingKey TransparentMainWindow { "Appearance/TransparentMainWindow", true };
const SettingKey SystemTabs { "Appearance/SystemTabs", false };
const SettingKey ModifyPalette { "Main/ModifyPalette", false };
const SettingKey PaletteModifier { "Main/PaletteModifier", 0 };
const SettingKey ApplicationTheme { "Main/ApplicationTheme", QStringLiteral("Fusion") };
const SettingKey SystemListItems { "Appearance/SystemListItems", true };
const SettingKey SystemProgressBar { "Appearance/SystemProgressBar", false };
const SettingKey TransparentStatusBar { "Appearance/TransparentStatusBar", false };
const SettingKey SmallMenuIcons { "Appearance/SmallMenuIcons", true };
const SettingKey DraggableSmallMenu { "Appearance/DraggableSmallMenu", false };
const SettingKey BigMenuIcons { "Appearance/BigMenuIcons", false };
const SettingKey SpeedChartHeight { "Appearance/SpeedChartHeight", 24 };
const SettingKey DownloadChartStyle { "Appearance/DownloadChartStyle", 0 };
const SettingKey DownloadChartNearTabs { "Appearance/DownloadChartNearTabs", true };
const SettingKey UploadChartStyle { "Appearance/UploadChartStyle", 0 };
const SettingKey UploadChartNearTabs { "Appearance/UploadChartNearTabs", true };
const SettingKey CustomChartStyles { "Appearance/CustomChartStyles", QStringList() };

const SettingKey FeedCheckHourly { "Feed/CheckHourly", false };
const SettingKey FeedHoursInterval { "Feed/HoursInterval", 2.0 };
const SettingKey FeedCheckDaily { "Feed/CheckDaily", false };
const SettingKey FeedCheckDays { "Feed/CheckDays", QStringList() };
// No default: a missing time leaves the time box as it was.
const SettingKey FeedCheckTime { "Feed/CheckTime", QVariant() };
const SettingKey FeedCheckOnSystemIdle { "Feed/CheckOnSystemIdle", false };
const SettingKey FeedDownloadAutomatically { "Feed/DownloadAutomatically", true };
const SettingKey FeedCheckWithProgramStart { "Feed/CheckWithProgramStart", true };

const SettingKey DownloadShutdownEnabled { "Shutdown/DownloadShutdownEnabled", false };
const SettingKey DownloadShutdownFiles { "Shutdown/DownloadShutdownFiles", 0 };
const SettingKey DownloadShutdownAction { "Shutdown/DownloadShutdownAction", 0 };
const SettingKey UploadShutdownEnabled { "Shutdown/UploadShutdownEnabled", false };
const SettingKey UploadShutdownFiles { "Shutdown/UploadShutdownFiles", 0 };
const SettingKey UploadShutdownAction { "Shutdown/UploadShutdownAction", 0 };

const SettingKey DownloadLastDir { "Main/DownloadLastDir", DownloadsFolderShown };
const SettingKey DownloadDirHistory { "Main/DownloadDirHistory", LastDownloadDirOnly };
const SettingKey LastDownloadPassword { "Main/LastDownloadPassword", DefaultPasswordValue };
const SettingKey UploadLastDir { "Main/UploadLastDir", ProgramFolder };

const SettingKey ActiveTab { "Main/ActiveTab", 0 };
const SettingKey ProgramVersion { "Main/ZevraVersion", 0 };
const SettingKey AnnouncedVersion { "Main/AnnouncedVersion", QString() };
const SettingKey BrowserIntegration { "Main/BrowserIntegration", false };
const SettingKey UserData { "Main/UserData", QString() };
const SettingKey MainToolBarsState { "States/MainToolBars", QString() };
const SettingKey WindowGeometryState { "States/WindowGeometry", QString() };
const SettingKey DownloadListState { "States/DlList", QString() };
const SettingKey UploadListState { "States/UlList", QString() };
const SettingKey DownloadedListState { "States/DdList", QString() };
const SettingKey UploadedListState { "States/UdList", QString() };
} // namespace SettingKeys
