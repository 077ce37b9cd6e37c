/*
 * Runs a program with merged output channels to its end, killing it when the timeout passes.
 */
#include "RunToEnd.h"

#include <QProcess>

ProgramEnd RunToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
    const QString &folder, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ProgramEnd end;
    // A program that fails to start lands here too, since waitForFinished returns false; exitCode
    // stays as ProgramEnd begins it.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        end.output = process.readAll() + "\n<did not end: " + process.errorString().toUtf8() + '>';
        return end;
    }
    end.output = process.readAll();
    // After a crash exitCode() means nothing, so exitCode stays as ProgramEnd begins it.
    if (process.exitStatus() == QProcess::NormalExit)
        end.exitCode = process.exitCode();
    return end;
}
