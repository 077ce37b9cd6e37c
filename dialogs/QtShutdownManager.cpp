#include "QtShutdownManager.h"

#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Session ids are short; a longer value is not one.
const int MaxSessionIdLength = 64;
} // namespace

bool QtShutdownManager::Shutdown()
{
    return Start(ServiceConfig::SystemctlProgram(), { QStringLiteral("poweroff") });
}

bool QtShutdownManager::Restart()
{
    return Start(ServiceConfig::SystemctlProgram(), { QStringLiteral("reboot") });
}

// The program offers hibernation and sleep as two actions; both put the
// machine to sleep, which works wherever hibernation is not set up.
bool QtShutdownManager::Hibernate()
{
    return Suspend();
}

bool QtShutdownManager::Suspend()
{
    return Start(ServiceConfig::SystemctlProgram(), { QStringLiteral("suspend") });
}

bool QtShutdownManager::Logout()
{
    const QString session = SessionId();
    if (session.isEmpty()) {
        qCWarning(lcDialogs) << "Cannot log out: no usable login session in XDG_SESSION_ID";
        return false;
    }
    return Start(ServiceConfig::LoginctlProgram(), { QStringLiteral("terminate-session"), session });
}

bool QtShutdownManager::Lock()
{
    const QString session = SessionId();
    if (session.isEmpty()) {
        qCWarning(lcDialogs) << "Cannot lock the screen: no usable login session in XDG_SESSION_ID";
        return false;
    }
    return Start(ServiceConfig::LoginctlProgram(), { QStringLiteral("lock-session"), session });
}

bool QtShutdownManager::Start(const QString &program, const QStringList &arguments)
{
    // A relative name would be looked up on the search path, where anything
    // may stand in for the system's program.
    if (!QFileInfo(program).isAbsolute()) {
        qCWarning(lcDialogs) << "Power action not started: the program path is not absolute:" << program;
        return false;
    }
    if (!Tools::instance()->StartProcess(program, arguments)) {
        qCWarning(lcDialogs) << "Power action failed: cannot start" << program << arguments.value(0);
        return false;
    }
    return true;
}

QString QtShutdownManager::SessionId()
{
    static const QRegularExpression lettersAndDigits(QStringLiteral("^[A-Za-z0-9]+$"));
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.size() > MaxSessionIdLength || !lettersAndDigits.match(id).hasMatch())
        return QString();
    return id;
}
