// Zevra: the look the settings dialog changes, the texts of the widgets
// built in code, and the buttons of the tool bars.
#include "Zevra.h"

void Zevra::updateAppearance(Settings::SkinElement, int) { }

void Zevra::on_actionUstawienia_triggered() { }

void Zevra::SetTexts() { }

void Zevra::correctToolbarButtons() { }

void Zevra::removeToolbarAction(QAction *) { }

void Zevra::removeLastToolbarSeparator() { }
