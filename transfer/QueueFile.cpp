#include "QueueFile.h"

#include <QDataStream>

namespace {
// Files below version 4 store their dates as the older stream did.
const int OldStreamVersion = 11;
const int StreamVersion = 13;

// Qt's reader of the current date form crashes on a damaged date, an
// invalid day with a time-zone kind byte it does not know; such a date is read
// as no date. The older form takes any byte.
QDateTime ReadDate(QDataStream &stream)
{
    QDateTime date;
    if (stream.version() == StreamVersion) {
        const qint64 start = stream.device()->pos();
        QDate day;
        QTime time;
        qint8 zoneKind = 0;
        stream >> day >> time >> zoneKind;
        if (stream.status() != QDataStream::Ok || zoneKind < Qt::LocalTime || zoneKind > Qt::TimeZone)
            return date;
        stream.device()->seek(start);
    }
    stream >> date;
    return date;
}
} // namespace

QueueFile::Outcome QueueFile::Read(const QByteArray &bytes, QList<Record> *records)
{
    records->clear();
    QDataStream stream(bytes);
    stream.setVersion(StreamVersion);
    qint8 version = 0;
    stream >> version;
    if (stream.status() != QDataStream::Ok)
        return Outcome::Complete; // an empty file is an empty queue
    if (version < 0 || version > CurrentVersion)
        return Outcome::UnknownVersion;
    // The oldest files have no version byte; their first byte is the high
    // byte of the first hashcode's length.
    if (version == 0) {
        version = 2;
        stream.device()->seek(0);
    }
    if (version < 4)
        stream.setVersion(OldStreamVersion);

    while (!stream.atEnd()) {
        Record record;
        stream >> record.hashcode >> record.isUpload >> record.folder >> record.status >> record.elapsedMs;
        if (version >= 2)
            stream >> record.deleteKey;
        if (version >= 3)
            record.date = ReadDate(stream);
        if (stream.status() != QDataStream::Ok)
            return Outcome::Truncated;
        records->append(record);
    }
    return Outcome::Complete;
}

QByteArray QueueFile::Write(const QList<Record> &records)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << CurrentVersion;
    for (const Record &record : records)
        stream << record.hashcode << record.isUpload << record.folder << record.status << record.elapsedMs
               << record.deleteKey << record.date;
    return bytes;
}
