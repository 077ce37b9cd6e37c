/*
 * File helpers for test checks. Writes fail the test through QTest macros, and reads return a
 * "<missing>" marker instead. The mode helpers take permission bits from stat or work them out
 * from the umask.
 */
#include "TestFiles.h"

#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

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

int UnixMode(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

int NewFileMode()
{
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Under the common mask 022, 0666 & ~022 gives 0644.
    return int(0666 & ~mask);
}

QByteArray ReadQueue(const QString &path)
{
    if (!QFile::exists(path))
        return QByteArrayLiteral("<missing>");
    // Reads the file together with its journal and writes the records back as one queue file, so
    // tests compare what a start would see.
    return QueueFile::Write(QueueJournal::ReadFiles(path).queue.records);
}
