/*
 * Walks the numbered entries of /proc and sends SIGKILL to each process whose executable link
 * points inside the folder. It counts only the kills the kernel accepted.
 */
#include "StrayProcesses.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

#include <sys/types.h>

int EndProcessesRunningFrom(const QString &folder)
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    // A missing folder gives an empty canonical path and so the prefix "/", which would match
    // every program; that case ends nothing.
    if (prefix.size() < 2)
        return 0;
    int ended = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        // The link names the program file, with " (deleted)" once replaced.
        const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry));
        // The trailing slash keeps "/tmp/a" from matching "/tmp/ab"; an unreadable link gives an
        // empty target and is skipped.
        if (program.startsWith(prefix) && ::kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}
