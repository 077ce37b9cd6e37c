// The catalogue of the settings store: every key, with the default its
// readers share.
#pragma once

#include "core/ServiceSecrets.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// One key of the settings store ("settings.ini", reached through
// `Tools::Settings`). `value()` gives the stored value or the key's default,
// the one the settings dialog shows: every reader gets the same default, so
// that what the dialog shows for a key never written is what the program does.
class SettingKey
{
public:
    // A default known only while the program runs (a folder beside it, the
    // system's language, another key's value).
    using DefaultFunction = QVariant();

    SettingKey(const char *name, const QVariant &builtIn);
    // Takes the function by reference, so that a literal 0 stays a number.
    SettingKey(const char *name, DefaultFunction &computed);
    SettingKey(const SettingKey &) = delete;
    SettingKey &operator=(const SettingKey &) = delete;

    QString name() const;
    QVariant defaultValue() const;
    QVariant value() const;
    void setValue(const QVariant &value) const;
    bool isStored() const;
    void remove() const;

private:
    const char *m_name;
    QVariant m_builtIn;
    DefaultFunction *m_computed = nullptr;
};

// A key the store holds once for each member of a family: "Feed-3/Source"
// for the third feed, "Questions/<number>" for one question. The pattern's
// "%1" is the member.
class SettingFamilyKey
{
public:
    SettingFamilyKey(const char *pattern, const QVariant &builtIn);
    SettingFamilyKey(const SettingFamilyKey &) = delete;
    SettingFamilyKey &operator=(const SettingFamilyKey &) = delete;

    QString name(qint64 member) const;
    QVariant value(qint64 member) const;
    void setValue(qint64 member, const QVariant &value) const;
    bool isStored(qint64 member) const;
    // Also every key below it, when the pattern names a group.
    void remove(qint64 member) const;

private:
    const char *m_pattern;
    QVariant m_builtIn;
};

// The defaults known only while the program runs.
namespace SettingDefaults {
QVariant DownloadsFolder();
QVariant UploadsFolder();
QVariant SystemLanguage();
// The downloads folder in use, the one a first download is offered.
QVariant DownloadsFolderShown();
QVariant LastDownloadDirOnly();
QVariant DefaultPassword();
QVariant ProgramFolder();
} // namespace SettingDefaults

// The after-transfer actions, by the number the "Shutdown/...Action" keys
// store and the settings dialog's lists show at that index.
enum class ShutdownAction { Shutdown = 0, Exit = 1, Restart = 2, Hibernate = 3, Suspend = 4, Logout = 5 };

// Adding a key is one line below, in the section of its reader; the name is
// the one stored in "settings.ini" and never changes once released.
namespace SettingKeys {
// The settings dialog's General page.
inline const SettingKey DownloadsFolder { "Main/DownloadsFolder", SettingDefaults::DownloadsFolder };
inline const SettingKey AutoCleanup { "Main/AutoCleanup", false };
inline const SettingKey ClipboardAutoDownload { "Main/ClipboardAutoDownload", false };
inline const SettingKey ClipboardAutoLocation { "Main/ClipboardAutoLocation", QStringLiteral("Last") };
inline const SettingKey UploadsFolder { "Main/UploadsFolder", SettingDefaults::UploadsFolder };
inline const SettingKey DefaultPassword { "Main/DefaultPassword", QString() };
inline const SettingKey StartMinimized { "Main/StartMinimized", false };
inline const SettingKey MinimizeToTray { "Main/MinimizeToTray", true };
inline const SettingKey LookForHashcodeInClipboard { "Main/LookForHashcodeInClipboard", true };
inline const SettingKey Win7TaskbarWholeQueue { "Main/Win7TaskbarWholeQueue", false };
inline const SettingKey Language { "Main/Language", SettingDefaults::SystemLanguage };
inline const SettingKey AskBeforeClose { "Main/AskBeforeClose", true };
inline const SettingKey ShowSplashScreen { "Main/ShowSplashScreen", true };

// Its Connection page.
inline const SettingKey DownloadSpeedLimit { "Connection/DownloadSpeedLimit", 0 };
inline const SettingKey UploadSpeedLimit { "Connection/UploadSpeedLimit", 0 };
inline const SettingKey DisplayDownloadSpeedChart { "Connection/DisplayDownloadSpeedChart", true };
inline const SettingKey DownloadSpeedChartAlwaysVisible { "Connection/DownloadSpeedChartAlwaysVisible", false };
inline const SettingKey DisplayUploadSpeedChart { "Connection/DisplayUploadSpeedChart", true };
inline const SettingKey UploadSpeedChartAlwaysVisible { "Connection/UploadSpeedChartAlwaysVisible", false };
inline const SettingKey TitleSpeedInfo { "Connection/TitleSpeedInfo", true };
inline const SettingKey FileServerPort { "Connection/FSPort", 47624 };
inline const SettingKey LoginServerPort { "Connection/LSPort", 47624 };
inline const SettingKey ProxyEnabled { "Connection/Proxy/Enabled", false };
inline const SettingKey ProxyType { "Connection/Proxy/Type", 0 };
inline const SettingKey ProxyHost { "Connection/Proxy/Host", QString() };
inline const SettingKey ProxyPort { "Connection/Proxy/Port", 9050 };
inline const SettingKey ProxyAuth { "Connection/Proxy/Auth", false };
inline const SettingKey ProxyUsername { "Connection/Proxy/Username", QString() };
inline const SettingKey ProxyPassword { "Connection/Proxy/Password", QString() };

// Its Notifications page.
inline const SettingKey NotifyDownloaded { "Notify/Downloaded", true };
inline const SettingKey NotifyUploaded { "Notify/Uploaded", true };
inline const SettingKey NotifyOnMiddleClick { "Notify/NotifyOnMMB", true };
inline const SettingKey ShowStatusWhenHovered { "Notify/ShowWhenHovered", false };
inline const SettingKey StatusCloseTimer { "Notify/CloseTimer", true };
inline const SettingKey StatusTime { "Notify/StatusTime", 10 };
inline const SettingKey StatusDraggable { "Notify/Draggable", false };
inline const SettingKey StatusCloseOnClick { "Notify/CloseOnClick", true };
inline const SettingKey StatusIncludeQueue { "Notify/IncludeQueue", false };

// Its Appearance page.
inline const SettingKey TabRoundness { "Appearance/TabRoundness", 10 };
inline const SettingKey TransparentMainWindow { "Appearance/TransparentMainWindow", true };
inline const SettingKey SystemTabs { "Appearance/SystemTabs", false };
inline const SettingKey ModifyPalette { "Main/ModifyPalette", false };
inline const SettingKey PaletteModifier { "Main/PaletteModifier", 0 };
inline const SettingKey ApplicationTheme { "Main/ApplicationTheme", QStringLiteral("Fusion") };
inline const SettingKey SystemListItems { "Appearance/SystemListItems", true };
inline const SettingKey SystemProgressBar { "Appearance/SystemProgressBar", false };
inline const SettingKey TransparentStatusBar { "Appearance/TransparentStatusBar", false };
inline const SettingKey SmallMenuIcons { "Appearance/SmallMenuIcons", true };
inline const SettingKey DraggableSmallMenu { "Appearance/DraggableSmallMenu", false };
inline const SettingKey BigMenuIcons { "Appearance/BigMenuIcons", false };
inline const SettingKey SpeedChartHeight { "Appearance/SpeedChartHeight", 24 };
inline const SettingKey DownloadChartStyle { "Appearance/DownloadChartStyle", 0 };
inline const SettingKey DownloadChartNearTabs { "Appearance/DownloadChartNearTabs", true };
inline const SettingKey UploadChartStyle { "Appearance/UploadChartStyle", 0 };
inline const SettingKey UploadChartNearTabs { "Appearance/UploadChartNearTabs", true };
inline const SettingKey CustomChartStyles { "Appearance/CustomChartStyles", QStringList() };

// Its Feeds page; the feed list keeps its own groups "Feed-%1/".
inline const SettingKey FeedCheckHourly { "Feed/CheckHourly", false };
inline const SettingKey FeedHoursInterval { "Feed/HoursInterval", 2.0 };
inline const SettingKey FeedCheckDaily { "Feed/CheckDaily", false };
inline const SettingKey FeedCheckDays { "Feed/CheckDays", QStringList() };
// No default: a missing time leaves the time box as it was.
inline const SettingKey FeedCheckTime { "Feed/CheckTime", QVariant() };
inline const SettingKey FeedCheckOnSystemIdle { "Feed/CheckOnSystemIdle", false };
inline const SettingKey FeedDownloadAutomatically { "Feed/DownloadAutomatically", true };
inline const SettingKey FeedCheckWithProgramStart { "Feed/CheckWithProgramStart", true };

// Its Shutdown page.
inline const SettingKey DownloadShutdownEnabled { "Shutdown/DownloadShutdownEnabled", false };
inline const SettingKey DownloadShutdownFiles { "Shutdown/DownloadShutdownFiles", 0 };
// An action never chosen ends the program, and the dialog shows that: a
// default that turned the computer off would act on no one's choice.
inline const SettingKey DownloadShutdownAction { "Shutdown/DownloadShutdownAction", int(ShutdownAction::Exit) };
inline const SettingKey UploadShutdownEnabled { "Shutdown/UploadShutdownEnabled", false };
inline const SettingKey UploadShutdownFiles { "Shutdown/UploadShutdownFiles", 0 };
inline const SettingKey UploadShutdownAction { "Shutdown/UploadShutdownAction", int(ShutdownAction::Exit) };

// The add-download dialog and the uploads.
inline const SettingKey DownloadLastDir { "Main/DownloadLastDir", SettingDefaults::DownloadsFolderShown };
inline const SettingKey DownloadDirHistory { "Main/DownloadDirHistory", SettingDefaults::LastDownloadDirOnly };
inline const SettingKey LastDownloadPassword { "Main/LastDownloadPassword", SettingDefaults::DefaultPassword };
inline const SettingKey UploadLastDir { "Main/UploadLastDir", SettingDefaults::ProgramFolder };

// The main window's own.
inline const SettingKey ActiveTab { "Main/ActiveTab", 0 };
inline const SettingKey ProgramVersion { "Main/ZevraVersion", 0 };
inline const SettingKey AnnouncedVersion { "Main/AnnouncedVersion", QString() };
inline const SettingKey BrowserIntegration { "Main/BrowserIntegration", false };
inline const SettingKey UserData { "Main/UserData", QString() };
inline const SettingKey MainToolBarsState { "States/MainToolBars", QString() };
inline const SettingKey WindowGeometryState { "States/WindowGeometry", QString() };
inline const SettingKey DownloadListState { "States/DlList", QString() };
inline const SettingKey UploadListState { "States/UlList", QString() };
inline const SettingKey DownloadedListState { "States/DdList", QString() };
inline const SettingKey UploadedListState { "States/UdList", QString() };

// Where the service lives, the built-in constants of its formats, and every
// delay and limit, read through ServiceConfig, so that a test or a demo
// points the program at another service and shortens its waits. Times in ms.
inline const SettingKey HostName { "Connection/HostName", QStringLiteral("host.zevra.example") };
inline const SettingKey WebSite { "Connection/WebSite", QStringLiteral("https://www.zevra.example") };
inline const SettingKey HostFallbackPorts { "Connection/HostFallbackPorts",
    QStringLiteral("80,47624,44949,41119,27030,15003,8553,8080,8000,5075") };
inline const SettingKey TunnelPort { "Connection/TunnelPort", 80 };
inline const SettingKey TunnelTarget { "Connection/TunnelTarget", QStringLiteral("127.0.0.1:47624") };
inline const SettingKey HostConnectTimeout { "Connection/HostConnectTimeout", 10000 };
inline const SettingKey TunnelTimeout { "Connection/TunnelTimeout", 30000 };
inline const SettingKey ReconnectDelay { "Connection/ReconnectDelay", 100 };
inline const SettingKey ReconnectDelayMax { "Connection/ReconnectDelayMax", 30000 };
inline const SettingKey LoginTimeout { "Connection/LoginTimeout", 60000 };
inline const SettingKey UpdateTimeout { "Connection/UpdateTimeout", 60000 };
inline const SettingKey UpdateDeadline { "Connection/UpdateDeadline", 600000 };
inline const SettingKey UpdateMaxBytes { "Connection/UpdateMaxBytes", Q_INT64_C(256) * 1024 * 1024 };
inline const SettingKey UpdateStartTimeout { "Connection/UpdateStartTimeout", 10000 };
inline const SettingKey InstanceMessageTimeout { "Main/InstanceMessageTimeout", 5000 };
inline const SettingKey RepeatedMessageInterval { "Main/RepeatedMessageInterval", 10000 };
inline const SettingKey StartupMessageTimeout { "Main/StartupMessageTimeout", 60000 };
inline const SettingKey SpaceQueryTimeout { "Connection/SpaceQueryTimeout", 3000 };
inline const SettingKey SpaceQueryConnections { "Connection/SpaceQueryConnections", 16 };
inline const SettingKey MaxFileServers { "Connection/MaxFileServers", 1000 };
inline const SettingKey StopGrace { "Connection/StopGrace", 2000 };
inline const SettingKey CountdownTick { "Connection/CountdownTick", 1000 };
inline const SettingKey FileServerFallbackPorts { "Connection/FSFallbackPorts",
    QStringLiteral("47624,44949,41119,27030,15003,9922,8553,8080,8000,5075,587,465,80") };
inline const SettingKey FileServerConnectTimeout { "Connection/FSConnectTimeout", 10000 };
inline const SettingKey FileServerReplyTimeout { "Connection/FSReplyTimeout", 60000 };
// Seconds, one per band of tries.
inline const SettingKey RetryDelays { "Connection/RetryDelays", QStringLiteral("5,60,300,600") };
inline const SettingKey SlotAnswerTimeout { "Connection/SlotAnswerTimeout", 60000 };
inline const SettingKey StrandCheckInterval { "Connection/StrandCheckInterval", 5000 };
// How long the program's end waits for upload receipts still being written.
inline const SettingKey ReceiptWriteTimeout { "Main/ReceiptWriteTimeout", 30000 };
inline const SettingKey HostKeySeed { "Crypto/HostKeySeed", QLatin1String(ServiceSecrets::HostKeySeed) };
inline const SettingKey HashcodeSecretA { "Crypto/HashcodeSecretA", QLatin1String(ServiceSecrets::HashcodeSecrets[0]) };
inline const SettingKey HashcodeSecretB { "Crypto/HashcodeSecretB", QLatin1String(ServiceSecrets::HashcodeSecrets[1]) };
inline const SettingKey HashcodeSecretC { "Crypto/HashcodeSecretC", QLatin1String(ServiceSecrets::HashcodeSecrets[2]) };
inline const SettingKey AnonymousLogin { "Connection/AnonymousLogin", QLatin1String(ServiceSecrets::AnonymousLogin) };
inline const SettingKey AnonymousPassword { "Connection/AnonymousPassword",
    QLatin1String(ServiceSecrets::AnonymousPassword) };
inline const SettingKey WebLoginSeed { "Connection/WebLoginSeed", ServiceSecrets::WebLoginSeed };
inline const SettingKey WebLoginTimeout { "Connection/WebLoginTimeout", 30000 };
inline const SettingKey FeedStallTimeout { "Connection/FeedStallTimeout", 30000 };
inline const SettingKey FeedTimeout { "Connection/FeedTimeout", 120000 };
// An absolute path, never looked up in the search path.
inline const SettingKey CrontabProgram { "Feed/CrontabProgram", QStringLiteral("/usr/bin/crontab") };
inline const SettingKey CrontabTimeout { "Feed/CrontabTimeout", 30000 };
inline const SettingKey CrashUploadTimeout { "Connection/CrashUploadTimeout", 60000 };
inline const SettingKey AdFetchTimeout { "Connection/AdFetchTimeout", 30000 };
inline const SettingKey ModeratorOperationTimeout { "Connection/ModeratorTimeout", 30000 };
inline const SettingKey TrayHoverDelay { "Notify/HoverDelay", 500 };
inline const SettingKey SupportEmail { "Main/SupportEmail", QStringLiteral("support@zevra.example") };
inline const SettingKey TranslationTimeout { "Connection/TranslationTimeout", 30000 };
// Absolute paths of the programs the after-transfer actions start.
inline const SettingKey SystemctlProgram { "Programs/Systemctl", QStringLiteral("/usr/bin/systemctl") };
inline const SettingKey LoginctlProgram { "Programs/Loginctl", QStringLiteral("/usr/bin/loginctl") };

// The feed list, one numbered group per feed, "Feed-1/" first.
inline const SettingFamilyKey Feed { "Feed-%1", QVariant() };
inline const SettingFamilyKey FeedSource { "Feed-%1/Source", QVariant() };
inline const SettingFamilyKey FeedActive { "Feed-%1/Active", false };
inline const SettingFamilyKey FeedDestination { "Feed-%1/Destination", QString() };
inline const SettingFamilyKey FeedPassword { "Feed-%1/Password", QString() };
inline const SettingFamilyKey FeedFilter { "Feed-%1/Filter", QString() };
inline const SettingFamilyKey FeedDownloadCache { "Feed-%1/DownloadCache", QString() };

// A question answered "Don't ask again", by the hash of its title.
inline const SettingFamilyKey QuestionAnswered { "Questions/%1", false };
} // namespace SettingKeys
