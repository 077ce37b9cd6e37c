#include "Settings.h"

Settings::Settings(QWidget *parent, bool light)
    : QDialog(parent)
{
    Q_UNUSED(light)
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(tr("Settings"));
}

void Settings::on_browserintegration_stateChanged(int) { }
