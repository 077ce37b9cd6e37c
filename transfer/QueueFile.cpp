#include "QueueFile.h"

#include "core/UtcConverter.h"
#include "core/WireFormat.h"

#include <QBuffer>
#include <QDataStream>

#include <limits>

namespace {
// Files below version 4 store their dates as the older stream did.
const int OldStreamVersion = 11;
// A record's bytes beside its three texts' characters: the texts' lengths,
// the flag, the status, the time spent, the date, the tries and the two
// identities.
const int RecordSize = 3 * 4 + 1 + 4 + 8 + (8 + 4 + 1) + 1 + 2 * 3 * 8;

// Qt's reader of the current date form crashes on a damaged date, an
// invalid day with a time-zone kind byte it does not know; such a date is read
// as no date. A local date is made by the converter, which gives the wall time
// Qt would at a fraction of the cost; any other is made as Qt's reader makes
// it, without going back over its bytes, which a file does not do cheaply.
// The older form takes any byte.
QDateTime ReadDate(QDataStream &stream, UtcConverter &converter)
{
    QDateTime date;
    if (stream.version() != WireStreamVersion) {
        stream >> date;
        return date;
    }
    QDate day;
    QTime time;
    qint8 zoneKind = 0;
    stream >> day >> time >> zoneKind;
    if (stream.status() != QDataStream::Ok || zoneKind < Qt::LocalTime || zoneKind > Qt::TimeZone)
        return date;
    if (zoneKind == Qt::LocalTime && day.isValid() && time.isValid())
        return converter.ToLocal(QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch());
    return QDateTime(day, time, Qt::UTC).toTimeSpec(Qt::TimeSpec(zoneKind));
}

// The current date form is the date's UTC day and time of day, then its own
// time-zone kind byte, as QDataStream writes it. The UTC date of a local one
// costs Qt a mktime call each: the converter shares the work among the
// queue's dates and gives the same UTC date. A date with a zone of its own
// is a local date the reader made: it is written as local again.
void WriteDate(QDataStream &stream, const QDateTime &date, UtcConverter &converter)
{
    if (!date.isValid()) {
        stream << date;
        return;
    }
    const QDateTime utc = converter.ToUtc(date);
    stream << utc.date() << utc.time() << qint8(date.timeSpec() == Qt::TimeZone ? Qt::LocalTime : date.timeSpec());
}
} // namespace

QueueFile::Outcome QueueFile::Read(const QByteArray &bytes, QList<Record> *records)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Read(&buffer, records);
}

QueueFile::Outcome QueueFile::Read(QIODevice *device, QList<Record> *records)
{
    records->clear();
    QDataStream stream(device);
    stream.setVersion(WireStreamVersion);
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

    UtcConverter converter;
    while (!stream.atEnd()) {
        Record record;
        stream >> record.hashcode >> record.isUpload >> record.folder >> record.status >> record.elapsedMs;
        if (version >= 2)
            stream >> record.deleteKey;
        if (version >= 3)
            record.date = ReadDate(stream, converter);
        if (version >= 5)
            stream >> record.tries >> record.ownFile.device >> record.ownFile.inode >> record.ownFile.birthNs;
        if (version >= 6)
            stream >> record.chosenFolder.device >> record.chosenFolder.inode >> record.chosenFolder.birthNs;
        if (stream.status() != QDataStream::Ok)
            return Outcome::Truncated;
        records->append(record);
    }
    return Outcome::Complete;
}

QByteArray QueueFile::Write(const QList<Record> &records)
{
    // Sized at once: a queue of thousands of tasks is megabytes, grown by
    // every field otherwise.
    qint64 size = 1;
    for (const Record &record : records)
        size += RecordSize + 2 * (record.hashcode.size() + record.folder.size() + record.deleteKey.size());
    QByteArray bytes;
    bytes.reserve(int(qMin<qint64>(size, std::numeric_limits<int>::max() / 2)));
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(WireStreamVersion);
    stream << CurrentVersion;
    UtcConverter converter;
    for (const Record &record : records) {
        stream << record.hashcode << record.isUpload << record.folder << record.status << record.elapsedMs
               << record.deleteKey;
        WriteDate(stream, record.date, converter);
        stream << record.tries << record.ownFile.device << record.ownFile.inode << record.ownFile.birthNs
               << record.chosenFolder.device << record.chosenFolder.inode << record.chosenFolder.birthNs;
    }
    return bytes;
}
