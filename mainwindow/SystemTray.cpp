#include "SystemTray.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace {
SystemTray *replacement = nullptr;
} // namespace

SystemTray *SystemTray::instance()
{
    static SystemTray desktop;
    return replacement ? replacement : &desktop;
}

void SystemTray::Replace(SystemTray *tray)
{
    replacement = tray;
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
    icon.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}
