// Settings: the binding rows of the General, Connection and Notifications
// pages, and the slots that write one key each.
#include "Settings.h"

#include "core/SettingKeys.h"

#include <QDir>

namespace {
// A limit of 1 to 10 KB/s would starve the transfers: it is not taken.
bool AcceptableLimit(int value)
{
    // 0 passes the first test and 11 or more passes the second. A value of 5 fails both, so the
    // speed-limit slots return early and the key keeps its earlier value. Negative values fail
    // too.
    return value == 0 || value > 10;
}
} // namespace

// Each row pairs a control with its key. Only the two folder rows set a third field, to true; the
// other rows leave it at the Binding default. Every control listed here has a slot below in this
// file that stores it.
QVector<Settings::Binding> Settings::generalBindings() const
{
    return {
        { ui.downloadFolder, &SettingKeys::DownloadsFolder, true },
        { ui.autocleanup, &SettingKeys::AutoCleanup },
        { ui.downloadFromClipboardAutomatically, &SettingKeys::ClipboardAutoDownload },
        { ui.uploadFolder, &SettingKeys::UploadsFolder, true },
        { ui.defaultPassword, &SettingKeys::DefaultPassword },
        { ui.startMinimized, &SettingKeys::StartMinimized },
        { ui.minimizeToTray, &SettingKeys::MinimizeToTray },
        { ui.lookForHashcode, &SettingKeys::LookForHashcodeInClipboard },
        { ui.win7TaskbarMode, &SettingKeys::Win7TaskbarWholeQueue },
        { ui.askBeforeClosing, &SettingKeys::AskBeforeClose },
        { ui.showSplash, &SettingKeys::ShowSplashScreen },
    };
}

// The checkable proxy group box is itself the control for the proxy on/off key. The proxy auth
// slot below also reads its checked state to decide whether the login fields are enabled.
QVector<Settings::Binding> Settings::connectionBindings() const
{
    return {
        { ui.dlSpeedLimit, &SettingKeys::DownloadSpeedLimit },
        { ui.ulSpeedLimit, &SettingKeys::UploadSpeedLimit },
        { ui.showDlGraph, &SettingKeys::DisplayDownloadSpeedChart },
        { ui.DownloadSpeedChartAlwaysVisible, &SettingKeys::DownloadSpeedChartAlwaysVisible },
        { ui.showUlGraph, &SettingKeys::DisplayUploadSpeedChart },
        { ui.UploadSpeedChartAlwaysVisible, &SettingKeys::UploadSpeedChartAlwaysVisible },
        { ui.titleSpeedInfo, &SettingKeys::TitleSpeedInfo },
        { ui.proxyGroupBox, &SettingKeys::ProxyEnabled },
        { ui.proxyType, &SettingKeys::ProxyType },
        { ui.proxyHost, &SettingKeys::ProxyHost },
        { ui.proxyPort, &SettingKeys::ProxyPort },
        { ui.proxyAuth, &SettingKeys::ProxyAuth },
        { ui.proxyLogin, &SettingKeys::ProxyUsername },
        { ui.proxyPass, &SettingKeys::ProxyPassword },
    };
}

// spinBox holds the status time. The closeQITimer slot below enables it only while that box is
// checked.
QVector<Settings::Binding> Settings::notificationBindings() const
{
    return {
        { ui.notifyDownloaded, &SettingKeys::NotifyDownloaded },
        { ui.notifyUploaded, &SettingKeys::NotifyUploaded },
        { ui.checkBox_3, &SettingKeys::NotifyOnMiddleClick },
        { ui.qiShowHovered, &SettingKeys::ShowStatusWhenHovered },
        { ui.closeQITimer, &SettingKeys::StatusCloseTimer },
        { ui.spinBox, &SettingKeys::StatusTime },
        { ui.QIDraggable, &SettingKeys::StatusDraggable },
        { ui.QICloseOnClick, &SettingKeys::StatusCloseOnClick },
        { ui.quickInfoShowQueue, &SettingKeys::StatusIncludeQueue },
    };
}

void Settings::on_startMinimized_stateChanged(int)
{
    // Like every storing slot here, this writes only when loaded is set. While loaded is clear, a
    // change to the box never reaches the key.
    if (loaded)
        storeControl(ui.startMinimized);
}

void Settings::on_minimizeToTray_stateChanged(int)
{
    if (loaded)
        storeControl(ui.minimizeToTray);
}

void Settings::on_lookForHashcode_stateChanged(int)
{
    if (loaded)
        storeControl(ui.lookForHashcode);
}

void Settings::on_askBeforeClosing_stateChanged(int)
{
    if (loaded)
        storeControl(ui.askBeforeClosing);
}

void Settings::on_autocleanup_stateChanged(int)
{
    if (loaded)
        storeControl(ui.autocleanup);
}

void Settings::on_showSplash_stateChanged(int)
{
    if (loaded)
        storeControl(ui.showSplash);
}

void Settings::on_win7TaskbarMode_stateChanged(int)
{
    if (loaded)
        storeControl(ui.win7TaskbarMode);
}

void Settings::on_downloadFolder_textChanged(const QString &)
{
    if (loaded)
        storeControl(ui.downloadFolder);
}

void Settings::on_uploadFolder_textChanged(const QString &)
{
    if (loaded)
        storeControl(ui.uploadFolder);
}

void Settings::on_defaultPassword_textChanged(const QString &)
{
    if (loaded)
        storeControl(ui.defaultPassword);
}

void Settings::on_downloadFromClipboardAutomatically_toggled(bool)
{
    if (loaded)
        storeControl(ui.downloadFromClipboardAutomatically);
}

void Settings::on_clipDlLocationLast_toggled(bool on)
{
    // Both the on and off cases write a value, and each writes the opposite of its partner. When
    // Last goes off it writes Default, and when Default goes off it writes Last. With exclusive
    // buttons, the two slots therefore agree on the new choice.
    if (loaded)
        SettingKeys::ClipboardAutoLocation.setValue(on ? QStringLiteral("Last") : QStringLiteral("Default"));
}

void Settings::on_clipDlLocationDefault_toggled(bool on)
{
    if (loaded)
        SettingKeys::ClipboardAutoLocation.setValue(on ? QStringLiteral("Default") : QStringLiteral("Last"));
}

void Settings::on_dlSpeedLimit_valueChanged(int value)
{
    // A rejected value is dropped before storeControl. Stepping up from 0 therefore leaves the key
    // at 0 through 1 to 10, and the key changes again only at 11. The status bar is asked to
    // update only after a stored change.
    if (!loaded || !AcceptableLimit(value))
        return;
    storeControl(ui.dlSpeedLimit);
    emit updateMainStatusBar();
}

void Settings::on_ulSpeedLimit_valueChanged(int value)
{
    if (!loaded || !AcceptableLimit(value))
        return;
    storeControl(ui.ulSpeedLimit);
    emit updateMainStatusBar();
}

void Settings::on_DownloadSpeedChartAlwaysVisible_stateChanged(int)
{
    if (!loaded)
        return;
    storeControl(ui.DownloadSpeedChartAlwaysVisible);
    // The always-visible key is stored first, so the rerun show-chart slot sees the new state when
    // it recomputes visibility. That slot ignores its argument and reads the check box itself.
    on_showDlGraph_stateChanged(0);
}

void Settings::on_UploadSpeedChartAlwaysVisible_stateChanged(int)
{
    if (!loaded)
        return;
    storeControl(ui.UploadSpeedChartAlwaysVisible);
    on_showUlGraph_stateChanged(0);
}

void Settings::on_titleSpeedInfo_stateChanged(int)
{
    if (loaded)
        storeControl(ui.titleSpeedInfo);
}

void Settings::on_fsport_currentIndexChanged(int index)
{
    // The key takes the number in the item's text, not the item's index. An index of -1 (an
    // emptied combo) is skipped. Text that is not a number would be stored as toInt's 0.
    if (loaded && index >= 0)
        SettingKeys::FileServerPort.setValue(ui.fsport->itemText(index).toInt());
}

void Settings::on_lsport_currentIndexChanged(int index)
{
    if (loaded && index >= 0)
        SettingKeys::LoginServerPort.setValue(ui.lsport->itemText(index).toInt());
}

void Settings::on_notifyDownloaded_stateChanged(int)
{
    if (loaded)
        storeControl(ui.notifyDownloaded);
}

void Settings::on_notifyUploaded_stateChanged(int)
{
    if (loaded)
        storeControl(ui.notifyUploaded);
}

void Settings::on_checkBox_3_stateChanged(int)
{
    if (loaded)
        storeControl(ui.checkBox_3);
}

void Settings::on_qiShowHovered_stateChanged(int)
{
    if (loaded)
        storeControl(ui.qiShowHovered);
}

void Settings::on_closeQITimer_stateChanged(int)
{
    // This runs before the loaded test, so the spin box follows the check box even while loaded is
    // still clear.
    ui.spinBox->setEnabled(ui.closeQITimer->isChecked());
    if (loaded)
        storeControl(ui.closeQITimer);
}

void Settings::on_spinBox_valueChanged(int)
{
    if (loaded)
        storeControl(ui.spinBox);
}

void Settings::on_QIDraggable_stateChanged(int)
{
    if (loaded)
        storeControl(ui.QIDraggable);
}

void Settings::on_QICloseOnClick_stateChanged(int)
{
    if (loaded)
        storeControl(ui.QICloseOnClick);
}

void Settings::on_quickInfoShowQueue_stateChanged(int)
{
    if (loaded)
        storeControl(ui.quickInfoShowQueue);
}

void Settings::on_proxyAuth_stateChanged(int state)
{
    // With the proxy group unchecked, the login and password fields and their labels stay disabled
    // even when auth is ticked. Any nonzero Qt check state counts as on. Nothing is stored here.
    const bool on = state != 0 && ui.proxyGroupBox->isChecked();
    ui.proxyLogin->setEnabled(on);
    ui.proxyPass->setEnabled(on);
    ui.label_12->setEnabled(on);
    ui.label_13->setEnabled(on);
}
