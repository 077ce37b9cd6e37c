#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes `bytes` as the whole content of the file at `path`. The bytes go to
// a temporary file beside it that replaces the old file only once every byte
// is written and flushed, so a failed save leaves the old file as it was.
// The file gets `permissions`. Returns an empty text when the file is saved,
// otherwise the reason, for the caller to log.
QString SaveFile(const QString &path, const QByteArray &bytes,
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);
