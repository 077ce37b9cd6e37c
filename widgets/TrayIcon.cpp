/*
 * Gives the tray icon its parent window's icon and title.
 */
#include "TrayIcon.h"

#include <QWidget>

TrayIcon::TrayIcon(QWidget *parent)
    : QSystemTrayIcon(parent)
{
    if (parent) {
        setIcon(parent->windowIcon());
        setToolTip(parent->windowTitle());
    }
}
