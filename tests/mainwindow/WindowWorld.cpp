#include "WindowWorld.h"

#include "core/Allocator.h"
#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "mainwindow/Zevra.h"
#include "support/ProgramState.h"
#include "support/UseStandinHost.h"
#include "transfer/Adding.h"
#include "transfer/QueueFile.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStackedWidget>

WindowWorld::WindowWorld()
    : data(std::make_unique<TestDataFolder>())
{
    // As the program's start does.
    TuneAllocator();
    ResetProgramState();
    Global::UserAccount.hardwareHash = TestMachineHash;
    Tasks::instance()->ResetLoaded();
}

WindowWorld::~WindowWorld()
{
    // Receipts still on their way are written before their folder goes.
    Adding::FinishReceipts(10000);
    // What the window leaves behind goes with it: dialogs, tasks, rows.
    const auto topLevels = QApplication::topLevelWidgets();
    for (QWidget *widget : topLevels) {
        // Only parentless top-level dialogs other than the window are deleted. deleteLater defers
        // this, and the DeferredDelete pass below carries it out together with the window's own
        // deferred deletions, before the task tables are cleared.
        if (widget->isWindow() && widget != window.get() && widget->parent() == nullptr && widget->inherits("QDialog"))
            widget->deleteLater();
    }
    // The window is destroyed with the program's quitting flag set.
    Global::ProgramState.quitting = true;
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Tasks are cleared after the window and its deferred deletions are gone, then the loader and
    // program state are reset.
    Tasks::instance()->tables.clear();
    Tasks::instance()->tasks.clear();
    Tasks::instance()->ResetLoaded();
    ResetProgramState();
}

bool WindowWorld::Start(const Options &chosen)
{
    options = chosen;
    const quint16 hostPort = host.Listen();
    logins = new StandinLoginService(&host);
    StandinLoginService::AccountRecord account;
    account.password = QStringLiteral("secret");
    account.id = 7;
    account.accountFlags = options.accountFlags;
    account.permissionFlags = options.permissionFlags;
    account.maxUploadSize = options.maxUploadSize;
    logins->AddAccount(QStringLiteral("jan"), account);
    // The anonymous account copies jan's record, then takes its own password, id 8 and the 0x04
    // bit in its account flags.
    StandinLoginService::AccountRecord anonymous = account;
    anonymous.password = ServiceConfig::AnonymousPassword();
    anonymous.id = 8;
    anonymous.accountFlags = quint8(options.accountFlags | 0x04);
    logins->AddAccount(ServiceConfig::AnonymousLogin(), anonymous);
    // Start fails if the site does not listen or any port comes back 0; the accounts are added
    // before this check.
    if (!site.Listen() || hostPort == 0 || files1.Listen() == 0 || files2.Listen() == 0)
        return false;
    site.AddAccount(QStringLiteral("jan"), QStringLiteral("secret"));

    const auto record = [](int id, quint16 port, const QString &prefix, qint64 free) {
        StandinLoginService::FileServer server;
        server.id = id;
        server.address = QStringLiteral("127.0.0.1:%1").arg(port);
        server.spaceQuery = prefix;
        server.freeSpace = free;
        return server;
    };
    logins->fileServers = { record(FirstServer, files1.Port(), QStringLiteral("s1/"), options.freeSpace),
        record(SecondServer, files2.Port(), QStringLiteral("s2/"), options.freeSpace) };
    if (options.downloadsOffServer) {
        // The third server shares files1's port under the prefix "s3/", has 0 free space, and has
        // both downloads and uploads off.
        StandinLoginService::FileServer off = record(DownloadsOffServer, files1.Port(), QStringLiteral("s3/"), 0);
        off.downloadEnabled = false;
        off.uploadEnabled = false;
        logins->fileServers << off;
    }
    // Free-space queries all come to the first listener, told apart by the
    // servers' prefixes.
    files1.freeSpaceByQuery = { { "s1/", options.freeSpace }, { "s2/", options.freeSpace } };

    QSettings *settings = data->settings();
    UseStandinHost(*settings, hostPort, site.Url());
    // The program's file-server port is files1 with no fallback ports, and each of the four retry
    // delays is 1.
    settings->setValue("Connection/FSPort", files1.Port());
    settings->setValue("Connection/FSFallbackPorts", QString());
    settings->setValue("Connection/RetryDelays", "1,1,1,1");
    // The free-space query waits blocking, and the stand-in answers on this
    // thread only after it: the query is left unanswered, after time enough
    // for a busy machine to send it.
    settings->setValue("Connection/SpaceQueryTimeout", 1000);
    settings->setValue("Main/ShowSplashScreen", false);
    settings->setValue("Main/ZevraVersion", "1.99");
    settings->setValue("Main/BrowserIntegration", false);
    settings->setValue("Feed/CheckWithProgramStart", false);
    // The downloads and receipts folders lie in the temporary folder dir.
    settings->setValue("Main/DownloadsFolder", Path("Downloads"));
    settings->setValue("Main/UploadsFolder", Path("Receipts"));
    if (!options.anonymous)
        settings->setValue("Main/UserData", UserAuth(QStringLiteral("jan"), QStringLiteral("secret")).Encrypt());
    // A queue file, so that the window reads it and saves from then on.
    QFile queue(Tools::instance()->GetSettingsFile(QStringLiteral("tasks.bin")));
    // An empty queue is written; if the file cannot be opened or written, Start returns false
    // before any window exists.
    if (!queue.open(QIODevice::WriteOnly) || queue.write(QueueFile::Write({})) < 0)
        return false;
    queue.close();

    window = std::make_unique<Zevra>();
    // A disabled window counts as a failed start.
    if (!window->isEnabled())
        return false;
    ShowPage(DownloadList());
    if (options.askFreeSpace)
        Servers::instance()->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-3600);
    return true;
}

QString WindowWorld::Store(const QString &name, const QByteArray &content, int server, const QString &password)
{
    HashcodeMaker maker = HashcodeMaker::ForFile(name, content.size(), server);
    if (!password.isEmpty())
        maker.SetPassword(password);
    (server == SecondServer ? files2 : files1).Store(maker.remoteName, content, maker.FileKey(), maker.FileIv());
    return maker.Text();
}

QString WindowWorld::Code(const QString &name, qint64 size, int server)
{
    // The same hashcode Store would make, with nothing stored anywhere.
    return HashcodeMaker::ForFile(name, size, server).Text();
}

MyListWidget *WindowWorld::DownloadList() const
{
    // Each list getter reads the window, so it needs a successful Start.
    return window->ui.DownloadList;
}

MyListWidget *WindowWorld::UploadList() const
{
    return window->ui.UploadList;
}

MyListWidget *WindowWorld::DownloadedList() const
{
    return window->ui.DownloadedList;
}

MyListWidget *WindowWorld::UploadedList() const
{
    return window->ui.UploadedList;
}

QList<Task *> WindowWorld::Downloads() const
{
    QList<Task *> found;
    // Keeps the collection's order, so last() is the most recently added download.
    for (Task *task : Tasks::instance()->tasks) {
        if (!task->isUpload())
            found << task;
    }
    return found;
}

QList<Task *> WindowWorld::Uploads() const
{
    QList<Task *> found;
    for (Task *task : Tasks::instance()->tasks) {
        if (task->isUpload())
            found << task;
    }
    return found;
}

void WindowWorld::ShowPage(MyListWidget *list) const
{
    // Climbs from the list to the widget whose parent is a QStackedWidget; if there is none, the
    // page stays as it is.
    QWidget *page = list->parentWidget();
    while (page && !qobject_cast<QStackedWidget *>(page->parentWidget()))
        page = page->parentWidget();
    if (page)
        qobject_cast<QStackedWidget *>(page->parentWidget())->setCurrentWidget(page);
}
