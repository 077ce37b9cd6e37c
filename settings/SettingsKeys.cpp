// Settings: the slots that write one key each.
#include "Settings.h"

#include <QDir>

namespace {
// A limit of 1 to 10 KB/s would starve the transfers: it is not taken.
bool AcceptableLimit(int value)
{
    return value == 0 || value > 10;
}
} // namespace

void Settings::on_startMinimized_stateChanged(int)
{
    if (loaded)
        Store("Main/StartMinimized", ui.startMinimized->isChecked());
}

void Settings::on_minimizeToTray_stateChanged(int)
{
    if (loaded)
        Store("Main/MinimizeToTray", ui.minimizeToTray->isChecked());
}

void Settings::on_lookForHashcode_stateChanged(int)
{
    if (loaded)
        Store("Main/LookForHashcodeInClipboard", ui.lookForHashcode->isChecked());
}

void Settings::on_askBeforeClosing_stateChanged(int)
{
    if (loaded)
        Store("Main/AskBeforeClose", ui.askBeforeClosing->isChecked());
}

void Settings::on_autocleanup_stateChanged(int)
{
    if (loaded)
        Store("Main/AutoCleanup", ui.autocleanup->isChecked());
}

void Settings::on_showSplash_stateChanged(int)
{
    if (loaded)
        Store("Main/ShowSplashScreen", ui.showSplash->isChecked());
}

void Settings::on_win7TaskbarMode_stateChanged(int state)
{
    if (loaded)
        Store("Main/Win7TaskbarWholeQueue", state != 0);
}

void Settings::on_downloadFolder_textChanged(const QString &text)
{
    if (loaded)
        Store("Main/DownloadsFolder", QDir::fromNativeSeparators(text));
}

void Settings::on_uploadFolder_textChanged(const QString &text)
{
    if (loaded)
        Store("Main/UploadsFolder", QDir::fromNativeSeparators(text));
}

void Settings::on_defaultPassword_textChanged(const QString &text)
{
    if (loaded)
        Store("Main/DefaultPassword", text);
}

void Settings::on_downloadFromClipboardAutomatically_toggled(bool on)
{
    if (loaded)
        Store("Main/ClipboardAutoDownload", on);
}

void Settings::on_clipDlLocationLast_toggled(bool on)
{
    if (loaded)
        Store("Main/ClipboardAutoLocation", on ? QStringLiteral("Last") : QStringLiteral("Default"));
}

void Settings::on_clipDlLocationDefault_toggled(bool on)
{
    if (loaded)
        Store("Main/ClipboardAutoLocation", on ? QStringLiteral("Default") : QStringLiteral("Last"));
}

void Settings::on_dlSpeedLimit_valueChanged(int value)
{
    if (!loaded || !AcceptableLimit(value))
        return;
    Store("Connection/DownloadSpeedLimit", value);
    emit updateMainStatusBar();
}

void Settings::on_ulSpeedLimit_valueChanged(int value)
{
    if (!loaded || !AcceptableLimit(value))
        return;
    Store("Connection/UploadSpeedLimit", value);
    emit updateMainStatusBar();
}

void Settings::on_DownloadSpeedChartAlwaysVisible_stateChanged(int)
{
    if (!loaded)
        return;
    Store("Connection/DownloadSpeedChartAlwaysVisible", ui.DownloadSpeedChartAlwaysVisible->isChecked());
    on_showDlGraph_stateChanged(0);
}

void Settings::on_UploadSpeedChartAlwaysVisible_stateChanged(int)
{
    if (!loaded)
        return;
    Store("Connection/UploadSpeedChartAlwaysVisible", ui.UploadSpeedChartAlwaysVisible->isChecked());
    on_showUlGraph_stateChanged(0);
}

void Settings::on_titleSpeedInfo_stateChanged(int)
{
    if (loaded)
        Store("Connection/TitleSpeedInfo", ui.titleSpeedInfo->isChecked());
}

void Settings::on_fsport_currentIndexChanged(int index)
{
    if (loaded && index >= 0)
        Store("Connection/FSPort", ui.fsport->itemText(index).toInt());
}

void Settings::on_lsport_currentIndexChanged(int index)
{
    if (loaded && index >= 0)
        Store("Connection/LSPort", ui.lsport->itemText(index).toInt());
}

void Settings::on_notifyDownloaded_stateChanged(int)
{
    if (loaded)
        Store("Notify/Downloaded", ui.notifyDownloaded->isChecked());
}

void Settings::on_notifyUploaded_stateChanged(int)
{
    if (loaded)
        Store("Notify/Uploaded", ui.notifyUploaded->isChecked());
}

void Settings::on_checkBox_3_stateChanged(int)
{
    if (loaded)
        Store("Notify/NotifyOnMMB", ui.checkBox_3->isChecked());
}

void Settings::on_qiShowHovered_stateChanged(int state)
{
    if (loaded)
        Store("Notify/ShowWhenHovered", state != 0);
}

void Settings::on_closeQITimer_stateChanged(int)
{
    ui.spinBox->setEnabled(ui.closeQITimer->isChecked());
    if (loaded)
        Store("Notify/CloseTimer", ui.closeQITimer->isChecked());
}

void Settings::on_spinBox_valueChanged(int value)
{
    if (loaded)
        Store("Notify/StatusTime", value);
}

void Settings::on_QIDraggable_stateChanged(int)
{
    if (loaded)
        Store("Notify/Draggable", ui.QIDraggable->isChecked());
}

void Settings::on_QICloseOnClick_stateChanged(int)
{
    if (loaded)
        Store("Notify/CloseOnClick", ui.QICloseOnClick->isChecked());
}

void Settings::on_quickInfoShowQueue_stateChanged(int state)
{
    if (loaded)
        Store("Notify/IncludeQueue", state != 0);
}

void Settings::on_proxyAuth_stateChanged(int state)
{
    const bool on = state != 0 && ui.proxyGroupBox->isChecked();
    ui.proxyLogin->setEnabled(on);
    ui.proxyPass->setEnabled(on);
    ui.label_12->setEnabled(on);
    ui.label_13->setEnabled(on);
}
