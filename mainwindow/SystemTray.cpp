/*
 * Answers the main window's tray questions from the desktop itself, each method passing straight
 * to Qt; instance() and Replace both go through the one file-level holder g_tray.
 */
#include "SystemTray.h"

#include "core/Singleton.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace {
Singleton<SystemTray> g_tray;
} // namespace

SystemTray *SystemTray::instance()
{
    return g_tray.Get();
}

void SystemTray::Replace(SystemTray *tray)
{
    g_tray.Replace(tray);
}

bool SystemTray::Available() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QRect SystemTray::IconGeometry(const QSystemTrayIcon &icon) const
{
    return icon.geometry();
}

QPoint SystemTray::CursorPosition() const
{
    return QCursor::pos();
}

void SystemTray::ShowMessage(QSystemTrayIcon &icon, const QString &title, const QString &text, int timeoutMs)
{
    // Every balloon gets Qt's information icon; only the title, text and timeout vary between
    // calls.
    icon.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}
