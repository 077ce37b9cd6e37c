#include "TestFiles.h"

#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"

#include <QFile>
#include <QTest>

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(data), qint64(data.size()));
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

QByteArray ReadQueue(const QString &path)
{
    if (!QFile::exists(path))
        return QByteArrayLiteral("<missing>");
    return QueueFile::Write(QueueJournal::ReadFiles(path).queue.records);
}
