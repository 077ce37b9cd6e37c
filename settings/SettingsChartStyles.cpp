// Settings: the speed-chart style boxes, their previews and the style
// editor.
#include "Settings.h"

void Settings::loadChartStylesheets(bool, bool) { }

void Settings::on_downloadChartStyle_currentIndexChanged(int) { }

void Settings::on_uploadChartStyle_currentIndexChanged(int) { }

void Settings::editChartStyleContextMenu(QPoint) { }
