#include "SaveFile.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace {
QMutex watcherMutex;
SavedFileWatcher savedFileWatcher;

void TellSaved(const QString &path, const QByteArray &bytes)
{
    // Called outside the lock: the watcher may save a file in turn.
    SavedFileWatcher watcher;
    {
        const QMutexLocker locker(&watcherMutex);
        watcher = savedFileWatcher;
    }
    if (watcher)
        watcher(path, bytes);
}
} // namespace

QString SaveFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Set on the temporary file, so the file never exists with wider rights.
    if (!file.setPermissions(permissions))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    TellSaved(path, bytes);
    return QString();
}

void WatchSavedFiles(SavedFileWatcher watcher)
{
    const QMutexLocker locker(&watcherMutex);
    savedFileWatcher = std::move(watcher);
}
