#include "WindowFixture.h"

#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "mainwindow/Zevra.h"
#include "standin/HashcodeMaker.h"
#include "support/ProgramState.h"
#include "support/UseStandinHost.h"
#include "transfer/Tasks.h"
#include "widgets/MyListWidget.h"

#include <QDateTime>
#include <QSettings>
#include <QTest>

WindowFixture::WindowFixture()
{
    // Program-wide state is reset first, so that nothing left by an earlier test reaches this one;
    // the machine hash is set only after it.
    ResetProgramState();
    Global::UserAccount.hardwareHash = TestMachineHash;
    Tasks *tasks = Tasks::instance();
    tasks->tables.clear();
    tasks->ResetLoaded();
    // The tray is a member; the destructor hands nullptr back before members are destroyed, so the
    // program is never left with a pointer to a destroyed tray.
    SystemTray::Replace(&tray);

    host = std::make_unique<StandinHostServer>();
    // The port returned here is the one the settings below point the program at.
    const quint16 port = host->Listen();
    service = new StandinLoginService(host.get());
    service->AddAccount(ServiceConfig::AnonymousLogin(),
        Record(ServiceConfig::AnonymousPassword(), Account::NoAccountPages | Account::TransferExhausted));
    // "jan" starts with TransferExhausted; StoreLogin adds the same name again with the flags a
    // test asks for.
    service->AddAccount(QStringLiteral("jan"), Record(QStringLiteral("secret"), Account::TransferExhausted));
    StandinLoginService::FileServer server;
    server.id = 1;
    server.address = QStringLiteral("127.0.0.1:1");
    server.spaceQuery = QStringLiteral("127.0.0.1:1");
    // 1 << 40 bytes, that is 1 TiB of free space.
    server.freeSpace = 1LL << 40;
    service->fileServers = { server };
    site = std::make_unique<StandinWebSite>();
    site->Listen();

    QSettings *settings = folder.settings();
    UseStandinHost(*settings, port, site->Url());
    // The keys written after UseStandinHost turn off the splash screen, browser integration and
    // the feed check at start, and keep the notify hover delay at 50.
    settings->setValue(QStringLiteral("Connection/LoginTimeout"), 5000);
    settings->setValue(QStringLiteral("Main/ShowSplashScreen"), false);
    settings->setValue(QStringLiteral("Main/BrowserIntegration"), false);
    settings->setValue(QStringLiteral("Feed/CheckWithProgramStart"), false);
    settings->setValue(QStringLiteral("Notify/HoverDelay"), 50);
}

WindowFixture::~WindowFixture()
{
    // The host client is reset and the tray handed back before the site and host servers are
    // destroyed, in that order.
    ZevraHostClient::ResetInstance();
    SystemTray::Replace(nullptr);
    // The Tasks singleton outlives the fixture, so its tasks and tables are emptied here.
    Tasks::instance()->tasks.clear();
    Tasks::instance()->tables.clear();
    site.reset();
    host.reset();
}

StandinLoginService::AccountRecord WindowFixture::Record(
    const QString &password, quint8 accountFlags, quint8 permissionFlags)
{
    StandinLoginService::AccountRecord account;
    account.password = password;
    account.id = 42;
    account.accountFlags = accountFlags;
    account.permissionFlags = permissionFlags;
    // Expiry is one day ahead and upload max is 1 << 32 bytes; with the header's default,
    // permissionFlags is 0x03.
    account.expiryDate = QDate::currentDate().addDays(1);
    account.transfer = 5000000000LL;
    account.points = 77;
    account.maxUploadSize = 1LL << 32;
    return account;
}

void WindowFixture::StoreLogin(quint8 accountFlags, quint8 permissionFlags)
{
    // Must come before Open: the encrypted credentials under Main/UserData are what makes the
    // start log in as "jan".
    service->AddAccount(QStringLiteral("jan"), Record(QStringLiteral("secret"), accountFlags, permissionFlags));
    folder.settings()->setValue(
        QStringLiteral("Main/UserData"), UserAuth(QStringLiteral("jan"), QStringLiteral("secret")).Encrypt());
}

std::unique_ptr<Zevra> WindowFixture::Open()
{
    auto window = std::make_unique<Zevra>();
    // A disabled or unready window only gives a warning; it is returned either way.
    if (!window->isEnabled() || !window->windowReady)
        qWarning("The window's start failed");
    return window;
}

Task *WindowFixture::AddTask(
    Zevra &window, MyListWidget *list, bool upload, Task::TaskStatus status, qint64 size, qint64 done, int serverId)
{
    auto *task = new Task(&window);
    // Tasks are numbered by collection size plus one: with two tasks already there, this one is
    // "file 3.bin" with id 3.
    const int number = Tasks::instance()->tasks.size() + 1;
    task->SetHashcode(HashcodeMaker::ForFile(QStringLiteral("file %1.bin").arg(number), size, serverId).Text());
    task->SetUpload(upload);
    task->status = status;
    task->savedStatus = status;
    task->SetFolder(folder.dataHome());
    task->doneBytes = quint64(done);
    // Only a Transferring task is set active.
    task->SetActive(status == Task::Transferring);
    task->SetDate(QDateTime::currentDateTime());
    const bool finished = status == Task::Done;
    // A Done task gets a row of the finished kind; every other status gets an active row.
    task->PrepareRow(list, finished ? Task::FinishedRow : Task::ActiveRow, QIcon(), false);
    task->id = number;
    Tasks::instance()->tasks.append(task);
    return task;
}

void WindowFixture::Stall(Task *task)
{
    // The stall check compares with the bytes seen 30 s ago.
    task->stallDoneBytes = task->doneBytes;
    // Thirty-one seconds back is one second past the 30 s window, with no bytes gained since, so
    // no progress shows across it.
    task->lastStallCheck = QDateTime::currentMSecsSinceEpoch() / 1000.0 - 31;
}

void WindowFixture::SetSpeed(Task *task, qint64 bytesPerSecond)
{
    // Measured over a long while, so that the moments between this and the
    // tick change the speed by no more than a rounding.
    const qint64 seconds = 100;
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // doneBytes is raised when needed so that lastDoneBytes cannot wrap below zero. For 1000 B/s
    // and doneBytes 0: doneBytes becomes 100001, lastDoneBytes 1, and the sample lies 100 s back,
    // giving 1000 B/s.
    if (task->doneBytes <= quint64(seconds * bytesPerSecond))
        task->doneBytes = quint64(seconds * bytesPerSecond) + 1;
    task->lastDoneBytes = task->doneBytes - quint64(seconds * bytesPerSecond);
    task->lastSampleTime = now - seconds;
    // A stall check set to now keeps the next reading from reporting a stall.
    task->lastStallCheck = now;
}

QHash<QString, QVariant> WindowFixture::SettingsSnapshot() const
{
    // Copies every key with its value so that a test can compare the store before and after an
    // action.
    QSettings *settings = folder.settings();
    QHash<QString, QVariant> values;
    const QStringList keys = settings->allKeys();
    for (const QString &key : keys)
        values.insert(key, settings->value(key));
    return values;
}
