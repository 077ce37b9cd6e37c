/*
 * Points the power-action program settings at two recorders created once for the whole run.
 */
#include "PowerPrograms.h"

#include "core/Tools.h"
#include "support/ProcessRecorder.h"

#include <QSettings>

void UseRecordedPowerPrograms()
{
    // Static, so these recorders and their scripts outlive every caller.
    static const ProcessRecorder systemctl;
    static const ProcessRecorder loginctl;
    QSettings *settings = Tools::instance()->Settings();
    settings->setValue(QStringLiteral("Programs/Systemctl"), systemctl.program());
    settings->setValue(QStringLiteral("Programs/Loginctl"), loginctl.program());
}
