/*
 * Carries out the final step of a self-update. MayReplace compares canonical paths to check that
 * the old file lies in the running program's folder and is not the running file itself. Finish
 * calls it first, then retries removing the old file, and only then renames the running file onto
 * the old name.
 */
#include "UpdateHandOver.h"

#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

bool UpdateHandOver::MayReplace(const QString &oldFile, const QString &runningFile)
{
    const QFileInfo old(oldFile);
    const QFileInfo running(runningFile);
    const QString name = old.fileName();
    // Relative paths are refused, and so are names such as "." or "..", which name no file inside
    // the folder.
    if (!old.isAbsolute() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A link or a folder is never removed, even when it sits in the right folder.
    if (old.isSymLink() || old.isDir())
        return false;
    const QString folder = running.canonicalPath();
    // An empty canonical path means the running file does not exist. Comparing canonical folders
    // lets /opt/app/../app/old match /opt/app.
    if (folder.isEmpty() || QFileInfo(old.absolutePath()).canonicalFilePath() != folder)
        return false;
    // The canonical folder joined with the bare name still compares correctly when the old file is
    // missing.
    return folder + QLatin1Char('/') + name != running.canonicalFilePath();
}

bool UpdateHandOver::Finish(const QString &oldFile, const QString &runningFile, int attempts, int retryDelayMs)
{
    if (!MayReplace(oldFile, runningFile)) {
        qCWarning(lcStartup) << "The update may not replace" << oldFile << "from" << runningFile;
        return false;
    }
    // With the defaults this makes up to 11 removals 500 ms apart. The loop also ends early if
    // something else removes the file.
    for (int failed = 0; failed < attempts; ++failed) {
        if (QFile::remove(oldFile))
            break;
        QThread::msleep(ulong(retryDelayMs));
        if (!QFileInfo::exists(oldFile))
            break;
    }
    // The file is checked again because the loop may run out of attempts. With zero attempts, only
    // an already missing file passes.
    if (QFileInfo::exists(oldFile)) {
        qCWarning(lcStartup) << "The old program file" << oldFile << "could not be removed";
        return false;
    }
    QFile running(runningFile);
    // The rename fails while a file of the target name exists, which is why removal must come
    // first.
    if (!running.rename(oldFile)) {
        qCWarning(lcStartup) << "The updated program could not take the name" << oldFile << ":"
                             << running.errorString();
        return false;
    }
    return true;
}
