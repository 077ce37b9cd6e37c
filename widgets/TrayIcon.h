#pragma once

#include <QSystemTrayIcon>

// The main window's tray icon; it starts with the window's icon and title.
class TrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit TrayIcon(QWidget *parent = nullptr);
};
