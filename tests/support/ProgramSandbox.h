#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The folders a test gives the built program when it starts it as a process
// of its own: a temporary root with "home", "data", "config" and a private
// "runtime" folder, so the program finds none of the test's files, settings
// or local sockets.
class ProgramSandbox
{
public:
    ProgramSandbox();

    bool isValid() const { return m_root.isValid(); }
    QString path() const { return m_root.path(); }
    QString filePath(const QString &name) const { return m_root.filePath(name); }
    // The settings file the program reads there.
    QString settingsFile() const { return filePath(QStringLiteral("data/Zevra/settings.ini")); }
    // This process's environment with the home, XDG folders and platform
    // pointed into the sandbox.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_root;
};
