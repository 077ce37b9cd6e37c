// The keys of the settings store, each with the default its readers share.
#pragma once

#include <QString>
#include <QVariant>

// One key of the settings store ("settings.ini", reached through
// `Tools::Settings`). `value()` gives the stored value or the key's default,
// the one the settings dialog shows; the few readers whose default differs
// on purpose pass their own and say why.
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
    QVariant value(const QVariant &readersDefault) const;
    void setValue(const QVariant &value) const;
    bool isStored() const;
    void remove() const;

private:
    const char *m_name;
    QVariant m_builtIn;
    DefaultFunction *m_computed = nullptr;
};

// The after-transfer actions, by the number the "Shutdown/...Action" keys
// store and the settings dialog's lists show at that index.
enum class ShutdownAction { Shutdown = 0, Exit = 1, Restart = 2, Hibernate = 3, Suspend = 4, Logout = 5 };

namespace SettingKeys {
// The settings dialog's General page.
extern const SettingKey DownloadsFolder;
extern const SettingKey AutoCleanup;
extern const SettingKey ClipboardAutoDownload;
extern const SettingKey ClipboardAutoLocation;
extern const SettingKey UploadsFolder;
extern const SettingKey DefaultPassword;
extern const SettingKey StartMinimized;
extern const SettingKey MinimizeToTray;
extern const SettingKey LookForHashcodeInClipboard;
extern const SettingKey Win7TaskbarWholeQueue;
extern const SettingKey Language;
extern const SettingKey AskBeforeClose;
extern const SettingKey ShowSplashScreen;

// Its Connection page.
extern const SettingKey DownloadSpeedLimit;
extern const SettingKey UploadSpeedLimit;
extern const SettingKey DisplayDownloadSpeedChart;
extern const SettingKey DownloadSpeedChartAlwaysVisible;
extern const SettingKey DisplayUploadSpeedChart;
extern const SettingKey UploadSpeedChartAlwaysVisible;
extern const SettingKey TitleSpeedInfo;
extern const SettingKey FileServerPort;
extern const SettingKey LoginServerPort;
extern const SettingKey ProxyEnabled;
extern const SettingKey ProxyType;
extern const SettingKey ProxyHost;
extern const SettingKey ProxyPort;
extern const SettingKey ProxyAuth;
extern const SettingKey ProxyUsername;
extern const SettingKey ProxyPassword;

// Its Notifications page.
extern const SettingKey NotifyDownloaded;
extern const SettingKey NotifyUploaded;
extern const SettingKey NotifyOnMiddleClick;
extern const SettingKey ShowStatusWhenHovered;
extern const SettingKey StatusCloseTimer;
extern const SettingKey StatusTime;
extern const SettingKey StatusDraggable;
extern const SettingKey StatusCloseOnClick;
extern const SettingKey StatusIncludeQueue;

// Its Appearance page.
extern const SettingKey TabRoundness;
extern const SettingKey TransparentMainWindow;
extern const SettingKey SystemTabs;
extern const SettingKey ModifyPalette;
extern const SettingKey PaletteModifier;
extern const SettingKey ApplicationTheme;
extern const SettingKey SystemListItems;
extern const SettingKey SystemProgressBar;
extern const SettingKey TransparentStatusBar;
extern const SettingKey SmallMenuIcons;
extern const SettingKey DraggableSmallMenu;
extern const SettingKey BigMenuIcons;
extern const SettingKey SpeedChartHeight;
extern const SettingKey DownloadChartStyle;
extern const SettingKey DownloadChartNearTabs;
extern const SettingKey UploadChartStyle;
extern const SettingKey UploadChartNearTabs;
extern const SettingKey CustomChartStyles;

// Its Feeds page; the feed list keeps its own groups "Feed-%1/".
extern const SettingKey FeedCheckHourly;
extern const SettingKey FeedHoursInterval;
extern const SettingKey FeedCheckDaily;
extern const SettingKey FeedCheckDays;
extern const SettingKey FeedCheckTime;
extern const SettingKey FeedCheckOnSystemIdle;
extern const SettingKey FeedDownloadAutomatically;
extern const SettingKey FeedCheckWithProgramStart;

// Its Shutdown page.
extern const SettingKey DownloadShutdownEnabled;
extern const SettingKey DownloadShutdownFiles;
extern const SettingKey DownloadShutdownAction;
extern const SettingKey UploadShutdownEnabled;
extern const SettingKey UploadShutdownFiles;
extern const SettingKey UploadShutdownAction;
// The action the after-transfer code takes, and the status bar names, for
// an action key never written: exit the program. The dialog shows 0 then.
constexpr int ShutdownActionUnset = int(ShutdownAction::Exit);

// The add-download dialog and the uploads.
extern const SettingKey DownloadLastDir;
extern const SettingKey DownloadDirHistory;
extern const SettingKey LastDownloadPassword;
extern const SettingKey UploadLastDir;

// The main window's own.
extern const SettingKey ActiveTab;
extern const SettingKey ProgramVersion;
extern const SettingKey AnnouncedVersion;
extern const SettingKey BrowserIntegration;
extern const SettingKey UserData;
extern const SettingKey MainToolBarsState;
extern const SettingKey WindowGeometryState;
extern const SettingKey DownloadListState;
extern const SettingKey UploadListState;
extern const SettingKey DownloadedListState;
extern const SettingKey UploadedListState;
} // namespace SettingKeys
