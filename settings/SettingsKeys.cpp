// Settings: the slots that write one key each.
#include "Settings.h"

#include "core/SettingKeys.h"

#include <QDir>

namespace {
// A limit of 1 to 10 KB/s would starve the transfers: it is not taken.
bool AcceptableLimit(int value)
{
    // 0 passes, and so does any value from 11 up; 1 to 10 and negatives return false.
    return value == 0 || value > 10;
}
} // namespace

void Settings::on_startMinimized_stateChanged(int)
{
    // loaded is false while the dialog fills or retranslates its controls (retranslate clears it),
    // so changes made by code are not written back to the store; every slot below checks it first.
    if (loaded)
        SettingKeys::StartMinimized.setValue(ui.startMinimized->isChecked());
}

void Settings::on_minimizeToTray_stateChanged(int)
{
    if (loaded)
        SettingKeys::MinimizeToTray.setValue(ui.minimizeToTray->isChecked());
}

void Settings::on_lookForHashcode_stateChanged(int)
{
    if (loaded)
        SettingKeys::LookForHashcodeInClipboard.setValue(ui.lookForHashcode->isChecked());
}

void Settings::on_askBeforeClosing_stateChanged(int)
{
    if (loaded)
        SettingKeys::AskBeforeClose.setValue(ui.askBeforeClosing->isChecked());
}

void Settings::on_autocleanup_stateChanged(int)
{
    if (loaded)
        SettingKeys::AutoCleanup.setValue(ui.autocleanup->isChecked());
}

void Settings::on_showSplash_stateChanged(int)
{
    if (loaded)
        SettingKeys::ShowSplashScreen.setValue(ui.showSplash->isChecked());
}

void Settings::on_win7TaskbarMode_stateChanged(int state)
{
    // Any nonzero state counts, so a partially checked box also stores true.
    if (loaded)
        SettingKeys::Win7TaskbarWholeQueue.setValue(state != 0);
}

void Settings::on_downloadFolder_textChanged(const QString &text)
{
    // Stored with forward slashes: typing C:\Downloads stores C:/Downloads, and every keystroke
    // writes the whole text.
    if (loaded)
        SettingKeys::DownloadsFolder.setValue(QDir::fromNativeSeparators(text));
}

void Settings::on_uploadFolder_textChanged(const QString &text)
{
    if (loaded)
        SettingKeys::UploadsFolder.setValue(QDir::fromNativeSeparators(text));
}

void Settings::on_defaultPassword_textChanged(const QString &text)
{
    if (loaded)
        SettingKeys::DefaultPassword.setValue(text);
}

void Settings::on_downloadFromClipboardAutomatically_toggled(bool on)
{
    if (loaded)
        SettingKeys::ClipboardAutoDownload.setValue(on);
}

void Settings::on_clipDlLocationLast_toggled(bool on)
{
    // Both radio buttons fire on a switch, one turning on and the other off, and each writes the
    // same value. Choosing Last stores "Last" from this slot and "Last" from the Default slot, in
    // either order.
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
    // A rejected limit (for example 5) stays in the spin box but is neither stored nor announced;
    // the previous stored value remains.
    if (!loaded || !AcceptableLimit(value))
        return;
    SettingKeys::DownloadSpeedLimit.setValue(value);
    // Emitted only after the key is written, so a receiver that reads it gets the new limit.
    emit updateMainStatusBar();
}

void Settings::on_ulSpeedLimit_valueChanged(int value)
{
    if (!loaded || !AcceptableLimit(value))
        return;
    SettingKeys::UploadSpeedLimit.setValue(value);
    emit updateMainStatusBar();
}

void Settings::on_DownloadSpeedChartAlwaysVisible_stateChanged(int)
{
    if (!loaded)
        return;
    SettingKeys::DownloadSpeedChartAlwaysVisible.setValue(ui.DownloadSpeedChartAlwaysVisible->isChecked());
    // The graph slot runs again after the key is stored, so it sees the new value at once.
    on_showDlGraph_stateChanged(0);
}

void Settings::on_UploadSpeedChartAlwaysVisible_stateChanged(int)
{
    if (!loaded)
        return;
    SettingKeys::UploadSpeedChartAlwaysVisible.setValue(ui.UploadSpeedChartAlwaysVisible->isChecked());
    on_showUlGraph_stateChanged(0);
}

void Settings::on_titleSpeedInfo_stateChanged(int)
{
    if (loaded)
        SettingKeys::TitleSpeedInfo.setValue(ui.titleSpeedInfo->isChecked());
}

void Settings::on_fsport_currentIndexChanged(int index)
{
    // Index -1 comes from an empty or cleared box; the item text becomes the port, so "8080"
    // stores 8080, and text that is not a number stores 0.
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
        SettingKeys::NotifyDownloaded.setValue(ui.notifyDownloaded->isChecked());
}

void Settings::on_notifyUploaded_stateChanged(int)
{
    if (loaded)
        SettingKeys::NotifyUploaded.setValue(ui.notifyUploaded->isChecked());
}

void Settings::on_checkBox_3_stateChanged(int)
{
    if (loaded)
        SettingKeys::NotifyOnMiddleClick.setValue(ui.checkBox_3->isChecked());
}

void Settings::on_qiShowHovered_stateChanged(int state)
{
    if (loaded)
        SettingKeys::ShowStatusWhenHovered.setValue(state != 0);
}

void Settings::on_closeQITimer_stateChanged(int)
{
    // Done before the loaded check, so the time spin box follows the checkbox even while the
    // dialog is being filled.
    ui.spinBox->setEnabled(ui.closeQITimer->isChecked());
    if (loaded)
        SettingKeys::StatusCloseTimer.setValue(ui.closeQITimer->isChecked());
}

void Settings::on_spinBox_valueChanged(int value)
{
    if (loaded)
        SettingKeys::StatusTime.setValue(value);
}

void Settings::on_QIDraggable_stateChanged(int)
{
    if (loaded)
        SettingKeys::StatusDraggable.setValue(ui.QIDraggable->isChecked());
}

void Settings::on_QICloseOnClick_stateChanged(int)
{
    if (loaded)
        SettingKeys::StatusCloseOnClick.setValue(ui.QICloseOnClick->isChecked());
}

void Settings::on_quickInfoShowQueue_stateChanged(int state)
{
    if (loaded)
        SettingKeys::StatusIncludeQueue.setValue(state != 0);
}

void Settings::on_proxyAuth_stateChanged(int state)
{
    // Login, password and their labels are enabled only when authentication is checked and the
    // proxy group is on as well. Nothing is stored here; setProxy stores the proxy controls.
    const bool on = state != 0 && ui.proxyGroupBox->isChecked();
    ui.proxyLogin->setEnabled(on);
    ui.proxyPass->setEnabled(on);
    ui.label_12->setEnabled(on);
    ui.label_13->setEnabled(on);
}
