#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program a test runs to its end: a script, a build tool, cmake.
struct ProgramEnd
{
    int exitCode = -1; // -1 when it crashed or did not end in time
    QByteArray output; // standard output and error together
};

// Runs `program` in `environment` (and `folder`, when given) and waits for it
// at most `timeoutMs`; a program still running then is killed.
ProgramEnd RunToEnd(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QString &folder = QString(), int timeoutMs = 180000);
