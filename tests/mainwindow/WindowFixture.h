#pragma once

#include "mainwindow/SystemTray.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"
#include "support/TestDataFolder.h"
#include "transfer/Task.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QVariant>

#include <memory>

class MyListWidget;
class Zevra;

// The desktop's tray area and mouse as a test plays them: the icon sits at
// `iconRect`, the mouse at `cursor`, and balloons are recorded.
class FakeTray : public SystemTray
{
public:
    struct Balloon
    {
        QString title;
        QString text;
        int timeoutMs = 0;
    };

    bool Available() const override { return available; }
    QRect IconGeometry(const QSystemTrayIcon &) const override { return iconRect; }
    QPoint CursorPosition() const override { return cursor; }
    void ShowMessage(QSystemTrayIcon &, const QString &title, const QString &text, int timeoutMs) override
    {
        balloons.append({ title, text, timeoutMs });
    }

    bool available = true;
    QRect iconRect { 900, 0, 22, 22 };
    QPoint cursor { 10, 500 };
    QList<Balloon> balloons;
};

// One main-window test's world: its own data folder, the stand-in host
// server with its login service and web site in this process, a played
// tray, and no feed check, splash screen or browser set-up at the start.
// Accounts: "Anonymous" (what a start without stored login uses) and
// "jan" with the password "secret", a free account unless a test changes it.
class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();

    // An account as the login answer carries it.
    static StandinLoginService::AccountRecord Record(
        const QString &password, quint8 accountFlags, quint8 permissionFlags = 0x03);
    // Makes "jan" log in at the start, with these flags.
    void StoreLogin(quint8 accountFlags, quint8 permissionFlags = 0x03);
    // Builds the window, logged in as the stored account or anonymously;
    // the start must have succeeded.
    std::unique_ptr<Zevra> Open();

    // A task with a row in `list`, in the collection, as the queue loader
    // makes them. A running one counts as active.
    Task *AddTask(Zevra &window, MyListWidget *list, bool upload, Task::TaskStatus status, qint64 size, qint64 done = 0,
        int serverId = 1);
    // Has the next Task::speed() of a running task report a stall.
    static void Stall(Task *task);
    // Has the next Task::speed() of a running task report about this speed,
    // in bytes per second.
    static void SetSpeed(Task *task, qint64 bytesPerSecond);
    // Every key of the settings store with its value.
    QHash<QString, QVariant> SettingsSnapshot() const;

    TestDataFolder folder;
    std::unique_ptr<StandinHostServer> host;
    StandinLoginService *service = nullptr;
    std::unique_ptr<StandinWebSite> site;
    FakeTray tray;
};
