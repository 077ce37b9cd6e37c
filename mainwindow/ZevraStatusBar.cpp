// Zevra: the two polling timers, the status bar and its controls, and the
// switching between the list tabs.
#include "Zevra.h"

void Zevra::UpdateSizes() { }

void Zevra::UpdateSpeeds() { }

void Zevra::UpdateStatusBar(Zevra::StatusBarUpdateMode, float, qulonglong) { }

void Zevra::updateLimitSpinBox() { }

void Zevra::statusBarLimitBox_valueChanged(int) { }

void Zevra::statusBarButton_triggered(bool) { }

void Zevra::on_tabWidget_currentChanged(int) { }
