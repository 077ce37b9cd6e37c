#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file for a test; fails the test when it cannot.
void WriteFile(const QString &path, const QByteArray &data = QByteArrayLiteral("data"));
// The whole content of a file, or "<missing>" when it cannot be read.
QByteArray ReadFile(const QString &path);
