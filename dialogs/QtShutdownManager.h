#pragma once

#include <QString>
#include <QStringList>

// Asks the system to power off, restart, sleep, end or lock the user's
// session. Each call starts its program detached, never through a shell and
// never waited on (a power-off may end this process first), and returns
// whether the program started.
class QtShutdownManager
{
public:
    static bool Shutdown();
    static bool Restart();
    static bool Hibernate();
    static bool Suspend();
    static bool Logout();
    static bool Lock();

private:
    static bool Start(const QString &program, const QStringList &arguments);
    // The login session of this process, or an empty text when the
    // environment names none or names it with anything but letters and digits.
    static QString SessionId();
};
