#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file for a test; fails the test when it cannot.
void WriteFile(const QString &path, const QByteArray &data = QByteArrayLiteral("data"));
// The whole content of a file, or "<missing>" when it cannot be read.
QByteArray ReadFile(const QString &path);
// The permission bits of a file (setuid, setgid and sticky too), or -1 when
// it cannot be looked at.
int UnixMode(const QString &path);
// The permission bits a file made with 0666 gets under the process's mask.
int NewFileMode();
// The queue as the next start reads it from the queue file at `path` and its
// journal, in the bytes of one queue file; "<missing>" without a queue file.
QByteArray ReadQueue(const QString &path);
