#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QSystemTrayIcon;

// What the main window asks of the desktop's tray area: whether there is
// one, where its icon sits, where the mouse is, and a balloon message. A
// test puts its own in place of the desktop's to play a tray and a mouse.
class SystemTray
{
public:
    // The one in use: the desktop's own unless a test replaced it.
    static SystemTray *instance();
    // Puts `tray` in use (not owned); null brings the desktop's back.
    static void Replace(SystemTray *tray);

    virtual ~SystemTray() = default;

    virtual bool Available() const;
    virtual QRect IconGeometry(const QSystemTrayIcon &icon) const;
    virtual QPoint CursorPosition() const;
    virtual void ShowMessage(QSystemTrayIcon &icon, const QString &title, const QString &text, int timeoutMs);
};
