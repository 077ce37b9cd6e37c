// Zevra: the constructor and the interactive start-up (login, self-update,
// theme, the form, the task queue).
#include "Zevra.h"

#include "core/DesktopTools.h"
#include "core/Global.h"
#include "core/Logging.h"
#include "core/QtSingleApplication.h"
#include "core/ServiceConfig.h"
#include "core/SettingKeys.h"
#include "core/SignalWaiter.h"
#include "core/Tools.h"
#include "core/UserAuth.h"
#include "core/WebFetch.h"
#include "crash/CrashHandler.h"
#include "dialogs/SplashScreen.h"
#include "settings/Settings.h"
#include "transfer/Tasks.h"
#include "widgets/QtWin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <signal.h>

namespace {
// A message of the start-up. It closes itself after a while: a start that
// nobody watches (a scheduled feed check) must still end.
void ShowStartupMessage(SplashScreen &splash, const QString &title, const QString &text)
{
    const bool splashShown = splash.isVisible();
    // The splash screen stays above other windows and would hide the box.
    splash.hide();
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
    const int timeout = ServiceConfig::StartupMessageTimeout();
    if (timeout > 0)
        QTimer::singleShot(timeout, &box, &QMessageBox::accept);
    box.exec();
    if (splashShown)
        splash.show();
}

// The fetched file is started as the program: it comes only over https,
// where nobody on the way can change it, or from this machine itself (a
// stand-in service).
bool IsSafeUpdateSource(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http")
        && (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || QHostAddress(url.host()).isLoopback());
}

// Removes the file, or link, an update left at `path`; a folder there is
// none of its own.
void RemoveLeftover(const QString &path)
{
    const QFileInfo found(path);
    QFile leftover(path);
    if ((found.isFile() || found.isSymLink()) && !leftover.remove())
        qCWarning(lcStartup) << "Cannot remove" << path << ", left by an update:" << leftover.errorString();
}

// Whether the process `pid` still runs: neither gone nor ended and waiting
// to be reaped.
bool IsRunning(qint64 pid)
{
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName < 0 || line.mid(afterName + 2, 1) != "Z";
}

// Starts the new program `file`, which takes the place of `oldFile` as its
// first step (its own file is gone then), and watches it for a while: false
// when it could not be started or ended before it took that place, as a cut
// or broken file does. One that is still busy when the wait is over is left
// to go on.
bool StartNewVersion(const QString &file, const QString &oldFile)
{
    qint64 pid = 0;
    if (!Tools::instance()->StartProcess(file, { QStringLiteral("update"), oldFile }, &pid))
        return false;
    const QDeadlineTimer wait(ServiceConfig::UpdateStartTimeout());
    while (QFile::exists(file) && !wait.hasExpired()) {
        if (!IsRunning(pid))
            return !QFile::exists(file);
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
} // namespace

bool Zevra::AskToStartAnotherInstance()
{
    return DesktopTools::instance()->Question(tr("Zevra is already running"),
        tr("Zevra is already running. Do you want to start another instance anyway?"), false, false, 0, false);
}

Zevra::Zevra(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , trayIcon(this)
    , downloadChart(this, 205, 45, false)
    , uploadChart(this, 205, 45, false)
    , activeTabs(this, true)
    , finishedTabs(this, false)
    , speedTimer(this)
    , sizeTimer(this)
    , statusToolBar(this)
    , keyFilter(this)
{
    setWindowTitle(QStringLiteral("Zevra"));
    // Read while the login and the form take their time.
    Tasks::instance()->ReadAhead();
    // Painted at once: the start-up runs before the event loop does.
    SplashScreen splash(this);
    const auto say = [&splash](const char *text) {
        splash.message = QCoreApplication::translate("SplashScreen", text);
        splash.repaint();
    };
    const bool splashShown = SettingKeys::ShowSplashScreen.value().toBool();
    if (splashShown)
        splash.show();
    say(QT_TRANSLATE_NOOP("SplashScreen", "Logging in..."));
    if (!LogIn()) {
        Global::ProgramState.startupAborted = true;
        setDisabled(true);
        return;
    }
    say(QT_TRANSLATE_NOOP("SplashScreen", "Checking updates..."));
    if (Global::NewestVersion > ZevraHostPacket::ProgramVersion) {
        if (!splashShown)
            splash.show();
        say(QT_TRANSLATE_NOOP("SplashScreen", "New version is available!"));
        SelfUpdate(splash);
        // The new version was started; otherwise this version starts.
        if (!isEnabled())
            return;
    }

    say(QT_TRANSLATE_NOOP("SplashScreen", "Loading interface..."));
    // A first start of this version line starts with the default theme and
    // tool bar layout.
    if (!SettingKeys::ProgramVersion.isStored()) {
        SettingKeys::ApplicationTheme.remove();
        SettingKeys::MainToolBarsState.remove();
    }
    ApplyTheme();
    if (!SettingKeys::BrowserIntegration.isStored()) {
        Settings light(nullptr, true);
        QMetaObject::invokeMethod(&light, "on_browserintegration_stateChanged", Qt::DirectConnection, Q_ARG(int, 1));
    }

    ui.setupUi(this);
    SetupWidgets();
    DesktopTools::instance()->UpdateWidgets(QApplication::palette());

    say(QT_TRANSLATE_NOOP("SplashScreen", "Loading tasks..."));
    // The stored limits hold from the first byte of the transfers the queue
    // resumes.
    ApplySpeedLimits();
    // Loaded also on a first start, when there is no queue file yet: only a
    // loaded collection saves, and the first downloads must not be lost.
    Tasks::instance()->Load(this);
    if (splashShown)
        splash.hide();

    if (SettingKeys::StartMinimized.value().toBool())
        setWindowState(Qt::WindowMinimized);
    else
        show();
    transparentLook = SettingKeys::TransparentMainWindow.value().toBool() && QtWin::isCompositionEnabled();
    windowReady = true;

    const QStringList arguments = QCoreApplication::arguments();
    if (SettingKeys::FeedCheckWithProgramStart.value().toBool()
        && (arguments.size() < 2 || arguments.at(1) != QLatin1String("check-feed")))
        QTimer::singleShot(10, this, SLOT(checkFeed()));
}

void Zevra::ApplyTheme()
{
    const QPalette kept = QApplication::palette();
    const QString theme = SettingKeys::ApplicationTheme.value().toString();
    if (!theme.isEmpty()) {
        if (QStyle *style = QStyleFactory::create(theme)) {
            QApplication::setStyle(style);
            QApplication::setPalette(theme.contains(QLatin1String("Windows")) ? kept : style->standardPalette());
        }
    }
    if (SettingKeys::ModifyPalette.value().toBool())
        DesktopTools::instance()->ModifyPalette(QApplication::palette(), SettingKeys::PaletteModifier.value().toInt(),
            theme.contains(QLatin1String("Cleanlooks")));
}

bool Zevra::LogIn()
{
    const QString stored = SettingKeys::UserData.value().toString();
    if (!stored.isEmpty()) {
        UserAuth auth(stored);
        if (!auth.login.isEmpty() && !auth.password.isEmpty()) {
            const ZevraHostClient::LoginStatus status = WaitForLogin(auth);
            if (status == ZevraHostClient::ConnectionError)
                return false;
            if (status == ZevraHostClient::LoggedIn)
                return true;
        }
    }
    // A refused stored account falls back to the anonymous one; a reconnection
    // meanwhile must not log in silently with the refused one.
    Global::InternalUserData.clear();
    UserAuth anonymous(ServiceConfig::AnonymousLogin(), ServiceConfig::AnonymousPassword());
    return WaitForLogin(anonymous) == ZevraHostClient::LoggedIn;
}

ZevraHostClient::LoginStatus Zevra::WaitForLogin(UserAuth &auth)
{
    auth.messageTimeout = ServiceConfig::StartupMessageTimeout();
    SignalWaiter waiter(ServiceConfig::LoginTimeout());
    waiter.EndOn(&auth, &UserAuth::loginStatus);
    auth.Login();
    if (!waiter.Wait())
        auth.handleLoginTimeout();
    return auth.status;
}

void Zevra::SelfUpdate(SplashScreen &splash)
{
    // An installed copy is updated by whoever installed it; even root must
    // not write the new program into the system's program folder.
    if (!Tools::instance()->IsPortable()) {
        qCInfo(lcStartup) << "An installed copy does not update itself";
        AnnounceNewVersion(splash);
        return;
    }
    const QUrl source = ServiceConfig::WebPage(QStringLiteral("/updates/Zevra-mac"));
    if (!IsSafeUpdateSource(source)) {
        qCWarning(lcStartup) << "The update is not fetched: the web site does not use https";
        AnnounceNewVersion(splash);
        return;
    }
    const QString file = Tools::instance()->FixPath(Tools::instance()->ApplicationDir()) + QLatin1String("Zevra_new-v")
        + QString::number(double(Global::NewestVersion), 'g', 6);
    // What an earlier try left under these names is of no use any more.
    RemoveLeftover(file);
    RemoveLeftover(file + QLatin1String("_old"));
    // Written under a temporary name and given its own only when whole: a
    // cut download must never be started as the program.
    QSaveFile program(file);
    if (!program.open(QIODevice::WriteOnly)) {
        qCWarning(lcStartup) << "Cannot create the update file:" << program.errorString();
        AnnounceNewVersion(splash);
        return;
    }

    // No redirect is followed: it could lead off the safe source. Nothing
    // but a plain 200 is the program, and only whole: of a told length.
    const WebFetch::Result download
        = WebFetch(source)
              .Stall(ServiceConfig::UpdateTimeout())
              .Deadline(ServiceConfig::UpdateDeadline())
              .Cap(ServiceConfig::UpdateMaxBytes())
              .Accept(200, 200)
              .KnownLength()
              .Into(program)
              .OnProgress([&splash](qint64 received, qint64 total) { splash.downloadingUpdate(received, total); })
              .Get();
    const bool downloaded = download.Ok() && download.received > 0;
    if (download.failure == WebFetch::Failure::NotStored || (downloaded && !program.commit())) {
        qCWarning(lcStartup) << "Cannot write the update file:" << program.errorString();
        AnnounceNewVersion(splash);
        return;
    }
    // A failed download is never started as the program: the start goes on
    // with this version, and the user learns why it is not the new one.
    if (!downloaded) {
        qCWarning(lcStartup) << "Update download failed:"
                             << (download.Ok() ? QStringLiteral("it is empty") : download.why);
        ShowStartupMessage(
            splash, tr("Update"), tr("The new version of Zevra could not be downloaded. This version starts instead."));
        return;
    }

    Global::ProgramState.startupAborted = true;
    setDisabled(true);
    // Made executable, and still readable where it was: its own user must
    // be able to copy the program.
    QFile made(file);
    const QFileDevice::Permissions mode
        = made.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (!made.setPermissions(mode | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        qCWarning(lcStartup) << "Cannot make the update file executable:" << made.errorString();
    // The new copy starts while this one is still closing: it must not find
    // this one on the channel between instances and hand its start over.
    auto *app = qobject_cast<QtSingleApplication *>(QCoreApplication::instance());
    if (app)
        app->stopListening();
    // After an earlier update the program runs under the name it took over,
    // which Qt does not know.
    if (StartNewVersion(file, CrashHandler::instance()->ProgramPath()))
        return;
    qCWarning(lcStartup) << "The new version did not start, or ended at once";
    RemoveLeftover(file);
    if (app)
        app->resumeListening();
    Global::ProgramState.startupAborted = false;
    setDisabled(false);
    ShowStartupMessage(
        splash, tr("Update"), tr("The new version of Zevra could not be started. This version starts instead."));
}

void Zevra::AnnounceNewVersion(SplashScreen &splash)
{
    const QString version = QString::number(double(Global::NewestVersion), 'g', 6);
    if (SettingKeys::AnnouncedVersion.value().toString() == version)
        return;
    SettingKeys::AnnouncedVersion.setValue(version);
    ShowStartupMessage(splash, tr("Update"),
        tr("Zevra %1 is available, but this copy cannot update itself. This version starts instead.").arg(version));
}
