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
    return SaveFile(path, bytes, permissions, {});
}

QString SaveFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
    const std::function<bool()> &wanted)
{
    // Small enough that a write no longer wanted ends soon.
    constexpr int PieceSize = 4 * 1024 * 1024;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Set on the temporary file, so the file never exists with wider rights.
    if (!file.setPermissions(permissions))
        return file.errorString();
    for (int at = 0; at < bytes.size(); at += PieceSize) {
        if (wanted && !wanted()) {
            file.cancelWriting();
            return QString();
        }
        const int size = qMin(PieceSize, bytes.size() - at);
        if (file.write(bytes.constData() + at, size) != size) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
    }
    if (!file.flush()) {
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
