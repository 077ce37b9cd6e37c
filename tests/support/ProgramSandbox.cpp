/*
 * Makes four subfolders in a temporary root and builds an environment that points the program's
 * home, XDG folders and Qt platform into them.
 */
#include "ProgramSandbox.h"

#include <QDir>
#include <QFile>

ProgramSandbox::ProgramSandbox()
{
    for (const char *name : { "runtime", "home", "data", "config" })
        QDir(m_root.path()).mkdir(QLatin1String(name));
    // Qt takes a runtime folder only when it is the user's alone.
    QFile::setPermissions(filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ProgramSandbox::environment() const
{
    // Starts from a copy of this process's environment, so everything not overwritten below, such
    // as PATH, passes through.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", filePath(QStringLiteral("home")));
    environment.insert("XDG_RUNTIME_DIR", filePath(QStringLiteral("runtime")));
    environment.insert("XDG_DATA_HOME", filePath(QStringLiteral("data")));
    environment.insert("XDG_CONFIG_HOME", filePath(QStringLiteral("config")));
    // offscreen lets the program make windows without any display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}
