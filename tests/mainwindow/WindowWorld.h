#pragma once

#include "standin/HashcodeMaker.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "standin/StandinWebSite.h"
#include "support/TestDataFolder.h"

#include <QTemporaryDir>

#include <memory>

class Zevra;
class MyListWidget;
class Task;

// The real main window, offscreen, logged in to the stand-in service: a
// host server, a web site and two file servers, "s1/" and "s2/". Every
// folder the window uses lies in a temporary folder.
class WindowWorld
{
public:
    struct Options
    {
        quint8 accountFlags = 0x02; // premium
        quint8 permissionFlags = 0x03; // may download and upload
        qint64 maxUploadSize = Q_INT64_C(1) << 40;
        bool anonymous = false; // no stored account: the anonymous session
        qint64 freeSpace = Q_INT64_C(1) << 40; // of each file server
        bool downloadsOffServer = false; // a third server, id 3, with downloads off
        bool askFreeSpace = false; // the first upload asks the servers for their free space
    };

    static constexpr int FirstServer = 1;
    static constexpr int SecondServer = 2;
    static constexpr int DownloadsOffServer = 3;

    WindowWorld();
    ~WindowWorld();

    // Starts the window; false when it did not come up.
    bool Start(const Options &options);
    Options options;

    // A file of that name and content stored on a file server, and its code.
    QString Store(
        const QString &name, const QByteArray &content, int server = FirstServer, const QString &password = QString());
    // A code for a file no server holds.
    static QString Code(const QString &name, qint64 size = 1000, int server = FirstServer);
    QByteArray ServerPlain(const QString &code) const;

    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    MyListWidget *DownloadList() const;
    MyListWidget *UploadList() const;
    MyListWidget *DownloadedList() const;
    MyListWidget *UploadedList() const;
    QList<Task *> Downloads() const;
    QList<Task *> Uploads() const;
    // Shows the page of the list.
    void ShowPage(MyListWidget *list) const;

    std::unique_ptr<TestDataFolder> data;
    QTemporaryDir dir;
    StandinHostServer host;
    StandinLoginService *logins = nullptr;
    StandinWebSite site;
    StandinFileServer files1;
    StandinFileServer files2;
    std::unique_ptr<Zevra> window;
};
