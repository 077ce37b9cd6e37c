#include "QueueFile.h"

#include "core/UtcConverter.h"
#include "core/WireFormat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// The file is read a block at a time: the whole file in memory at once
// would cost as much as the records made of it.
const int ReadBlockSize = 256 * 1024;
// A record holds a hashcode of a few hundred characters, a folder path of at
// most a few kilobytes and a short key: one that is still not whole after
// this many bytes is damaged, and the reading ends there rather than holding
// the rest of a file of any size in memory.
const qint64 MaxRecordBytes = 4 * 1024 * 1024;
// Files below version 4 store their dates as the older stream did.
const int OldStreamVersion = 11;
// A record's bytes beside its seven texts' characters: the texts' lengths,
// the flag, the status, the time spent, the date, the tries, the two
// identities and the failure's shape and code.
const int RecordSize = 7 * 4 + 1 + 4 + 8 + (8 + 4 + 1) + 1 + 2 * 3 * 8 + 1 + 4;

// The current date form is the date's Julian day, the UTC time of day and
// its time-zone kind byte. Qt's reader of it crashes on a damaged date, an
// invalid day with a time-zone kind byte it does not know; such a date is read
// as no date. A local date is made by the converter, which gives the wall time
// Qt would at a fraction of the cost; any other is made as Qt's reader makes
// it. The older form, which takes any byte, is read by Qt.
QDateTime ReadDate(WireReader &reader, int streamVersion, UtcConverter &converter)
{
    if (streamVersion != WireStreamVersion)
        return reader.Streamed<QDateTime>(streamVersion);
    const QDate day = QDate::fromJulianDay(reader.Integer<qint64>());
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(reader.Integer<quint32>()));
    const qint8 zoneKind = reader.Integer<qint8>();
    if (!reader.Ok() || zoneKind < Qt::LocalTime || zoneKind > Qt::TimeZone)
        return QDateTime();
    if (zoneKind == Qt::LocalTime && day.isValid() && time.isValid())
        return converter.ToLocal(QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch());
    return QDateTime(day, time, Qt::UTC).toTimeSpec(Qt::TimeSpec(zoneKind));
}

void ReadIdentity(WireReader &reader, FileIdentity &identity)
{
    identity.device = reader.Integer<decltype(identity.device)>();
    identity.inode = reader.Integer<decltype(identity.inode)>();
    identity.birthNs = reader.Integer<decltype(identity.birthNs)>();
}

// Reads whole records of file version `version` until the bytes end or one
// does not fit in them; returns the bytes the whole ones took.
int ReadRecords(WireReader reader, int version, UtcConverter &converter, QList<QueueFile::Record> *records)
{
    const int streamVersion = version < 4 ? OldStreamVersion : WireStreamVersion;
    int taken = 0;
    while (!reader.AtEnd()) {
        QueueFile::Record record;
        record.hashcode = reader.String();
        record.isUpload = reader.Bool();
        record.folder = reader.String();
        record.status = reader.Integer<qint32>();
        record.elapsedMs = reader.Double();
        if (version >= 2)
            record.deleteKey = reader.String();
        if (version >= 3)
            record.date = ReadDate(reader, streamVersion, converter);
        if (version >= 5) {
            record.tries = reader.Integer<quint8>();
            ReadIdentity(reader, record.ownFile);
        }
        if (version >= 6)
            ReadIdentity(reader, record.chosenFolder);
        if (version >= 7) {
            record.failure = reader.String();
            record.failureCause = reader.String();
        }
        if (version >= 8) {
            record.failureShape = reader.Integer<quint8>();
            record.failureCode = reader.Integer<qint32>();
            record.failureSource = reader.String();
            record.failureFolder = reader.String();
            const int count = reader.Integer<quint8>();
            if (count > QueueFile::MaxMoveLeftovers)
                break;
            for (int i = 0; i < count; ++i) {
                MoveLeftover left;
                left.path = reader.String();
                ReadIdentity(reader, left.identity);
                record.moveLeftovers.append(left);
            }
        }
        if (!reader.Ok())
            break;
        records->append(record);
        taken = reader.Position();
    }
    return taken;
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

// The bytes of one record, which Join puts after the version byte.
QByteArray WriteRecord(const QueueFile::Record &record, UtcConverter &converter)
{
    QByteArray bytes;
    bytes.reserve(RecordSize
        + 2
            * (record.hashcode.size() + record.folder.size() + record.deleteKey.size() + record.failure.size()
                + record.failureCause.size() + record.failureSource.size() + record.failureFolder.size()));
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(WireStreamVersion);
    stream << record.hashcode << record.isUpload << record.folder << record.status << record.elapsedMs
           << record.deleteKey;
    WriteDate(stream, record.date, converter);
    stream << record.tries << record.ownFile.device << record.ownFile.inode << record.ownFile.birthNs
           << record.chosenFolder.device << record.chosenFolder.inode << record.chosenFolder.birthNs << record.failure
           << record.failureCause << record.failureShape << record.failureCode << record.failureSource
           << record.failureFolder << quint8(record.moveLeftovers.size());
    for (const MoveLeftover &left : record.moveLeftovers)
        stream << left.path << left.identity.device << left.identity.inode << left.identity.birthNs;
    return bytes;
}

} // namespace

QueueFile::Outcome QueueFile::Read(const QByteArray &bytes, QList<Record> *records)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Read(&buffer, records);
}

bool QueueFile::ReadOne(const QByteArray &bytes, Record *record)
{
    UtcConverter converter;
    QList<Record> records;
    const int taken = ReadRecords(WireReader(bytes.constData(), bytes.size()), CurrentVersion, converter, &records);
    if (records.size() != 1 || taken != bytes.size())
        return false;
    *record = records.first();
    return true;
}

QueueFile::Outcome QueueFile::Read(QIODevice *device, QList<Record> *records, QCryptographicHash *digest)
{
    records->clear();
    QByteArray block;
    int start = 0;
    bool ended = false;
    // Moves the bytes from `start` to the front and reads a block more after
    // them, into the same array: a new one for every block would cost the
    // system a fault for each page. A record longer than a block gets as
    // many as it needs, up to the bound of a record: at it, the reading ends
    // as at a cut. A file asks for no more than it holds and one byte, so
    // that a small file costs no block and its end is seen in one read. The
    // sizes are 64-bit: a file can claim more than an int counts.
    const auto readMore = [device, digest, &block, &start, &ended] {
        const qint64 kept = block.size() - start;
        if (kept >= MaxRecordBytes) {
            ended = true;
            return;
        }
        const qint64 left = device->isSequential() ? ReadBlockSize : device->size() - device->pos();
        const qint64 wanted
            = std::min({ qMax<qint64>(ReadBlockSize, kept), MaxRecordBytes - kept, qMax<qint64>(left, 0) + 1 });
        if (kept > 0)
            std::memmove(block.data(), block.constData() + start, size_t(kept));
        block.resize(int(kept + wanted));
        const qint64 read = qMax<qint64>(device->read(block.data() + kept, wanted), 0);
        block.resize(int(kept + read));
        if (digest)
            digest->addData(block.constData() + kept, int(read));
        ended = read < wanted;
        start = 0;
    };
    readMore();
    if (block.isEmpty())
        return Outcome::Complete; // an empty file is an empty queue
    int version = qint8(block.at(0));
    if (version < 0 || version > CurrentVersion)
        return Outcome::UnknownVersion;
    // The oldest files have no version byte; their first byte is the high
    // byte of the first hashcode's length.
    if (version == 0)
        version = 2;
    else
        start = 1;

    UtcConverter converter;
    for (;;) {
        start += ReadRecords(WireReader(block.constData() + start, block.size() - start), version, converter, records);
        if (ended)
            return start == block.size() ? Outcome::Complete : Outcome::Truncated;
        // The record cut by the block's end is read again with the next.
        readMore();
    }
}

QByteArray QueueFile::Write(const QList<Record> &records)
{
    QVector<std::shared_ptr<const Entry>> entries;
    entries.reserve(records.size());
    for (const Record &record : records)
        entries.append(std::make_shared<const Entry>(record, 0));
    return Join({ entries });
}

const QByteArray &QueueFile::Entry::Bytes(UtcConverter &converter) const
{
    // No record is written as no bytes.
    if (bytes.isEmpty())
        bytes = WriteRecord(fields, converter);
    return bytes;
}

QByteArray QueueFile::Join(const Parts &parts)
{
    // Sized at once: a queue of thousands of tasks is megabytes. The
    // converter is shared among all the dates the records' bytes still
    // need.
    UtcConverter converter;
    qint64 size = 1;
    for (const auto &part : parts) {
        for (const auto &entry : part)
            size += entry->Bytes(converter).size();
    }
    if (size > std::numeric_limits<int>::max())
        return QByteArray();
    QByteArray bytes;
    bytes.reserve(int(size));
    bytes.append(char(CurrentVersion));
    for (const auto &part : parts) {
        for (const auto &entry : part)
            bytes.append(entry->Bytes(converter));
    }
    return bytes;
}

bool QueueFile::Same(const Record &a, const Record &b)
{
    // A text or date that shares its data is the same without a look at it.
    const auto same = [](const QString &x, const QString &y) { return x.isSharedWith(y) || x == y; };
    // A date's copy holds the very bytes of the original, whereas comparing
    // two dates of a zone of their own costs Qt a look-up of the zone each.
    // Otherwise two dates are written alike when they name the same instant
    // in the same kind of time.
    const auto sameDate = [](const QDateTime &x, const QDateTime &y) {
        return std::memcmp(static_cast<const void *>(&x), static_cast<const void *>(&y), sizeof(QDateTime)) == 0
            || (x.isValid() && y.isValid() && x.timeSpec() == y.timeSpec() && x == y);
    };
    return a.status == b.status && a.isUpload == b.isUpload && a.elapsedMs == b.elapsedMs && a.tries == b.tries
        && a.ownFile == b.ownFile && a.chosenFolder == b.chosenFolder && same(a.hashcode, b.hashcode)
        && same(a.folder, b.folder) && same(a.deleteKey, b.deleteKey) && same(a.failure, b.failure)
        && same(a.failureCause, b.failureCause) && sameDate(a.date, b.date) && a.failureShape == b.failureShape
        && a.failureCode == b.failureCode && same(a.failureSource, b.failureSource)
        && same(a.failureFolder, b.failureFolder) && a.moveLeftovers == b.moveLeftovers;
}
