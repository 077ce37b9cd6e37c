/*
 * Reads and replaces the user's crontab by running the crontab program under a timeout. Run starts
 * the program, waits for its start and then its end, kills one that overruns and rejects a crash;
 * List and Install then judge the exit code and output. List takes "-l" output as the table, and
 * Install writes the table to a temporary file whose path it passes to the program.
 */
#include "Crontab.h"

#include "core/Logging.h"
#include "core/ServiceConfig.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace {
// Runs the program to its end; false, with the process ended, when it does
// not start or finish in time.
bool Run(QProcess &process, const QString &program, const QStringList &arguments, int timeoutMs)
{
    // A bare name would be looked up on the search path, where anything may
    // stand in for the system's program.
    if (!QFileInfo(program).isAbsolute()) {
        qCWarning(lcFeeds) << "The crontab program is not started: its path is not absolute:" << program;
        return false;
    }
    // Both waits use the full timeout, so one run can take up to twice timeoutMs.
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs)) {
        qCWarning(lcFeeds) << "The crontab program" << program << "does not start:" << process.errorString();
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        qCWarning(lcFeeds) << "The crontab program" << program << "did not finish within" << timeoutMs << "ms";
        process.kill();
        // Waits again after the kill so that the process has ended before the QProcess is
        // destroyed.
        process.waitForFinished(timeoutMs);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcFeeds) << "The crontab program" << program << "crashed";
        return false;
    }
    return true;
}
} // namespace

Crontab::Crontab()
    : Crontab(ServiceConfig::CrontabProgram(), ServiceConfig::CrontabTimeout())
{ }

Crontab::Crontab(const QString &program, int timeoutMs)
    : program(program)
    , timeoutMs(timeoutMs)
{ }

bool Crontab::List(QByteArray *table) const
{
    QProcess process;
    if (!Run(process, program, { QStringLiteral("-l") }, timeoutMs))
        return false;
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() == 0) {
        *table = process.readAllStandardOutput();
        return true;
    }
    // The program exits nonzero for a user with no crontab; that message counts as an empty table
    // rather than a failure.
    if (errors.startsWith("no crontab for ")) {
        table->clear();
        return true;
    }
    qCWarning(lcFeeds) << "The crontab cannot be listed: exit code" << process.exitCode() << errors.left(200).trimmed();
    return false;
}

bool Crontab::Install(const QByteArray &table) const
{
    QTemporaryFile file;
    if (!file.open() || file.write(table) != table.size() || !file.flush()) {
        qCWarning(lcFeeds) << "The new crontab cannot be written to a temporary file:" << file.errorString();
        return false;
    }
    // Closing keeps the file: QTemporaryFile removes it only when the object goes at the end of
    // Install, after the program has read it.
    file.close();
    QProcess process;
    if (!Run(process, program, { file.fileName() }, timeoutMs))
        return false;
    if (process.exitCode() != 0) {
        qCWarning(lcFeeds) << "The crontab program refused the new table: exit code" << process.exitCode()
                           << process.readAllStandardError().left(200).trimmed();
        return false;
    }
    return true;
}
