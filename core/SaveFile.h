#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <functional>

// Writes `bytes` as the whole content of the file at `path`. The bytes go to
// a temporary file beside it that replaces the old file only once every byte
// is written and flushed, so a failed save leaves the old file as it was.
// The file gets `permissions`. Returns an empty text when the file is saved,
// otherwise the reason, for the caller to log.
QString SaveFile(const QString &path, const QByteArray &bytes,
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);
// As SaveFile, for large files that a newer version may make pointless while
// they are written: `wanted` is asked between pieces of the bytes, and when
// it says no the old file stays as it was; that is no failure.
QString SaveFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions,
    const std::function<bool()> &wanted);

// Told of every file SaveFile has put in place, with the bytes it holds from
// then on, on the thread that saved it. A test reads each version of a file
// this way, as it is replaced: none is missed, as a reader of the disk
// could, and none is read half written. An empty function tells no one.
using SavedFileWatcher = std::function<void(const QString &path, const QByteArray &bytes)>;
void WatchSavedFiles(SavedFileWatcher watcher);
