/*
 * Stubs for window glass effects: each query reports no support, and the accent colour is the
 * application palette's window colour.
 */
#include "QtWin.h"

#include <QGuiApplication>
#include <QPalette>

bool QtWin::isCompositionEnabled()
{
    return false;
}

bool QtWin::enableBlurBehindWindow(QWidget *, bool)
{
    return false;
}

bool QtWin::extendFrameIntoClientArea(QWidget *, int, int, int, int)
{
    return false;
}

void QtWin::addWidgetToNotify(QWidget *) { }

QColor QtWin::colorizatinColor()
{
    return QGuiApplication::palette().brush(QPalette::Window).color();
}
