#pragma once

#include <QColor>

class QWidget;

// Window glass effects. The desktop here offers none, so every query says
// no and callers take their opaque paths.
class QtWin
{
public:
    static bool isCompositionEnabled();
    static bool enableBlurBehindWindow(QWidget *widget, bool enable = true);
    static bool extendFrameIntoClientArea(
        QWidget *widget, int left = -1, int top = -1, int right = -1, int bottom = -1);
    static void addWidgetToNotify(QWidget *widget);
    // The desktop accent colour: the application palette's window colour.
    static QColor colorizatinColor();
};
