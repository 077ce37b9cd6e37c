/*
 * Encodes and replays the journal kept beside the queue file. Framed wraps every entry as a
 * big-endian payload length, the payload's SHA-1 and the payload, whose first byte is its kind;
 * Header, Fold and Save build the three kinds. The Read functions check each frame's length and
 * checksum before WireReader parses it, and Replay applies the saves to the queue read from the
 * file, checking each whole save before it changes anything. ReadFiles reads the queue file while
 * hashing it, keys its records by place, then reads the journal over them only when the file was
 * read whole.
 */
#include "QueueJournal.h"

#include "core/WireFormat.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QSet>

#include <functional>

namespace {
// A queue of many thousand tasks stays far below this.
const qint64 MaxQueueFileSize = 256 * 1024 * 1024;
// The first bytes of every entry: its payload's length and checksum.
const int FrameHeadSize = 4 + 20;
// Written after the header's kind byte; a first entry without it is taken as no journal of this
// program, and nothing of it is read.
const quint32 FormatMark = 0x5a514a31; // "ZQJ1"
enum Kind : quint8 { HeaderKind = 1, SaveKind = 2, FoldKind = 3 };

// SHA-1 gives 20 bytes, the second part of FrameHeadSize.
QByteArray Checksum(const char *data, int size)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Sha1);
}

// An entry of `kind` whose payload `write` writes after the kind, framed.
QByteArray Framed(Kind kind, const std::function<void(QDataStream &)> &write)
{
    // The payload is built first because the frame's head needs its length and checksum.
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(WireStreamVersion);
        stream << quint8(kind);
        write(stream);
    }
    QByteArray frame;
    frame.reserve(FrameHeadSize + payload.size());
    QDataStream stream(&frame, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, which Read undoes with qFromBigEndian.
    stream << quint32(payload.size());
    frame.append(Checksum(payload.constData(), payload.size()));
    frame.append(payload);
    return frame;
}

void WriteKeys(QDataStream &stream, const QueueJournal::Keys &keys)
{
    // A count, then 8 bytes per key; ReadKeys bounds that count with an item size of 8.
    stream << quint32(keys.size());
    for (const quint64 key : keys)
        stream << key;
}

void WriteBase(QDataStream &stream, const QueueJournal::Base &base)
{
    stream << base.size << base.digest;
    WriteKeys(stream, base.keys);
}

// A count of items of at least `itemSize` bytes each: never more than the
// bytes left of the `size` read hold, so that a damaged count allocates
// nothing.
bool ReadCount(WireReader &reader, int size, int itemSize, quint32 *count)
{
    *count = reader.Integer<quint32>();
    // With a payload of 100 bytes, the reader at 20 and items of 8 bytes, the count may be at most
    // 10. The qMax keeps a reader past the end from giving a negative bound.
    return reader.Ok() && *count <= quint32(qMax(0, size - reader.Position()) / itemSize);
}

bool ReadKeys(WireReader &reader, int size, QueueJournal::Keys *keys)
{
    quint32 count = 0;
    if (!ReadCount(reader, size, 8, &count))
        return false;
    keys->resize(int(count));
    for (quint32 i = 0; i < count; ++i)
        (*keys)[int(i)] = reader.Integer<quint64>();
    return reader.Ok();
}

// A header or a fold: the queue file it names.
bool ReadBase(WireReader &reader, int size, QueueJournal::Base *base)
{
    base->size = reader.Integer<qint64>();
    base->digest = reader.Bytes();
    return reader.Ok() && ReadKeys(reader, size, &base->keys);
}

struct SaveChanges
{
    QVector<QPair<quint64, QueueFile::Record>> put;
    QueueJournal::Keys removed;
    bool reordered = false;
    QueueJournal::Keys order;
};

bool ReadSave(WireReader &reader, int size, SaveChanges *save)
{
    quint32 count = 0;
    // Each change takes at least its 8-byte key and the 4-byte length written before its record's
    // bytes.
    if (!ReadCount(reader, size, 8 + 4, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        const quint64 key = reader.Integer<quint64>();
        QueueFile::Record record;
        // The record's bytes must parse as one whole record of the current version; any fault ends
        // the save.
        if (!reader.Ok() || !QueueFile::ReadOne(reader.Bytes(), &record) || !reader.Ok())
            return false;
        save->put.append({ key, record });
    }
    if (!ReadKeys(reader, size, &save->removed))
        return false;
    save->reordered = reader.Bool();
    // The order is there only when the save says so, and the save must use the payload exactly,
    // with nothing left over.
    return reader.Ok() && (!save->reordered || ReadKeys(reader, size, &save->order)) && reader.AtEnd();
}

// The queue while the journal is read over it: a removed record stays in
// place, marked gone, until the end or a change of order.
class Replay
{
public:
    // The keys are the records' places until Name replaces them.
    explicit Replay(QueueJournal::Queue *queue)
        : queue(queue)
        , gone(queue->records.size(), false)
    {
        for (int i = 0; i < queue->keys.size(); ++i)
            at.insert(queue->keys.at(i), i);
    }

    // Takes the keys of the queue file's records, when the journal names
    // a key for each, once.
    bool Name(const QueueJournal::Keys &keys)
    {
        // Names are refused when their count differs from the records' or a key repeats.
        if (keys.size() != queue->records.size() || QSet<quint64>(keys.cbegin(), keys.cend()).size() != keys.size())
            return false;
        queue->keys = keys;
        at.clear();
        for (int i = 0; i < keys.size(); ++i)
            at.insert(keys.at(i), i);
        return true;
    }

    // Takes a save when all of it fits the queue; false, and nothing
    // changes, otherwise.
    bool Take(const SaveChanges &save)
    {
        // Every key is checked before anything changes: removed keys must be held and distinct,
        // put keys distinct and not removed.
        QSet<quint64> removed;
        for (const quint64 key : save.removed) {
            if (!at.contains(key) || removed.contains(key))
                return false;
            removed.insert(key);
        }
        QSet<quint64> put;
        int added = 0;
        for (const auto &change : save.put) {
            if (removed.contains(change.first) || put.contains(change.first))
                return false;
            put.insert(change.first);
            // Only keys the queue does not hold yet are appended; the others replace their record
            // in place.
            added += !at.contains(change.first);
        }
        if (save.reordered) {
            // The order must name every record left: keys 0, 1, 2 with 1 removed and key 5 added
            // need an order of exactly three keys.
            if (save.order.size() != at.size() - removed.size() + added)
                return false;
            QSet<quint64> ordered;
            for (const quint64 key : save.order) {
                if (ordered.contains(key) || removed.contains(key) || !(at.contains(key) || put.contains(key)))
                    return false;
                ordered.insert(key);
            }
        }
        // A removed record keeps its place, so the places stored in `at` stay right without
        // renumbering.
        for (const quint64 key : save.removed)
            gone[at.take(key)] = true;
        for (const auto &change : save.put) {
            const auto found = at.constFind(change.first);
            if (found != at.cend()) {
                queue->records[*found] = change.second;
                continue;
            }
            at.insert(change.first, queue->records.size());
            queue->records.append(change.second);
            queue->keys.append(change.first);
            gone.append(false);
        }
        // The queue is rebuilt from the order alone, which drops every record marked gone and
        // gives the rest new places.
        if (save.reordered) {
            QueueJournal::Queue ordered;
            for (const quint64 key : save.order) {
                ordered.records.append(queue->records.at(at.value(key)));
                ordered.keys.append(key);
            }
            *queue = ordered;
            gone.fill(false, queue->records.size());
            at.clear();
            for (int i = 0; i < queue->keys.size(); ++i)
                at.insert(queue->keys.at(i), i);
        }
        return true;
    }

    // Drops the records removed.
    void End()
    {
        // Keeps only records not marked gone, with their keys, in order.
        QueueJournal::Queue left;
        for (int i = 0; i < queue->records.size(); ++i) {
            if (!gone.at(i)) {
                left.records.append(queue->records.at(i));
                left.keys.append(queue->keys.at(i));
            }
        }
        *queue = left;
    }

private:
    QueueJournal::Queue *const queue;
    QVector<bool> gone;
    // Key to place, for records not removed.
    QHash<quint64, int> at;
};
} // namespace

QString QueueJournal::PathBeside(const QString &queuePath)
{
    return queuePath + QStringLiteral(".journal");
}

QByteArray QueueJournal::Digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray QueueJournal::Header(const Base &base)
{
    return Framed(HeaderKind, [&base](QDataStream &stream) {
        stream << FormatMark;
        WriteBase(stream, base);
    });
}

QByteArray QueueJournal::Fold(const Base &base, quint32 saves)
{
    return Framed(FoldKind, [&base, saves](QDataStream &stream) {
        stream << saves;
        WriteBase(stream, base);
    });
}

// A null `order` writes false and no keys, meaning the order is unchanged but for removals and
// appends.
QByteArray QueueJournal::Save(const QVector<QPair<quint64, QByteArray>> &put, const Keys &removed, const Keys *order)
{
    return Framed(SaveKind, [&](QDataStream &stream) {
        stream << quint32(put.size());
        for (const auto &change : put)
            stream << change.first << change.second;
        WriteKeys(stream, removed);
        stream << bool(order);
        if (order)
            WriteKeys(stream, *order);
    });
}

QueueJournal::Reading QueueJournal::Read(const QByteArray &bytes, qint64 size, const QByteArray &digest, Queue *queue)
{
    // The bytes are read through a buffer, just as a file is.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Read(&buffer, size, digest, queue);
}

QueueJournal::Reading QueueJournal::Read(QIODevice *device, qint64 size, const QByteArray &digest, Queue *queue)
{
    Reading reading;
    Replay replay(queue);
    // Saves up to this many are in the queue file already; until the
    // journal names the queue file, none is taken.
    bool following = false;
    // The count of saves a matching fold says the queue file already holds; they are counted but
    // not taken.
    quint32 skipped = 0;
    QByteArray payload;
    for (bool first = true;; first = false) {
        char head[FrameHeadSize];
        // No bytes at all is a clean end of the journal.
        const qint64 headRead = device->read(head, FrameHeadSize);
        if (headRead <= 0)
            break;
        const quint32 length = qFromBigEndian<quint32>(head);
        const qint64 left = device->size() - device->pos();
        // A head cut short, a length past the entry limit, or a length beyond the bytes left marks
        // the tail damaged.
        if (headRead != FrameHeadSize || length > MaxEntryBytes || length > left) {
            reading.damagedTail = true;
            break;
        }
        payload.resize(int(length));
        if (device->read(payload.data(), length) != length
            || Checksum(payload.constData(), payload.size()) != QByteArray::fromRawData(head + 4, 20)) {
            reading.damagedTail = true;
            break;
        }
        WireReader reader(payload.constData(), payload.size());
        const quint8 kind = reader.Integer<quint8>();
        bool taken = false;
        if (first) {
            Base base;
            // The first entry must be a header; when it is not, the reading is Older with a length
            // of 0 and the queue is left untouched.
            taken = kind == HeaderKind && reader.Integer<quint32>() == FormatMark
                && ReadBase(reader, payload.size(), &base) && reader.AtEnd();
            if (!taken)
                return reading; // no journal of this program
            // Its keys must name the file's records, one each.
            following = base.size == size && base.digest == digest && replay.Name(base.keys);
        } else if (kind == FoldKind) {
            const quint32 saves = reader.Integer<quint32>();
            Base base;
            // A fold can hold no more saves than were read before it.
            taken = ReadBase(reader, payload.size(), &base) && reader.AtEnd() && saves <= reading.saves;
            // A fold of the queue file on the disk: the saves it holds are
            // not taken again.
            if (taken && !following && base.size == size && base.digest == digest && replay.Name(base.keys)) {
                following = true;
                skipped = saves;
            }
        } else if (kind == SaveKind) {
            SaveChanges save;
            taken = ReadSave(reader, payload.size(), &save);
            // With a fold of 3 saves, the first three saves raise the count to 3; every later save
            // then has a count of at least 3 and is taken.
            if (taken && following && reading.saves >= skipped)
                taken = replay.Take(save);
            // A save that parses is counted even when it comes before the part being followed and
            // is not taken.
            reading.saves += taken;
        }
        if (!taken) {
            reading.damagedTail = true;
            break;
        }
        // Only whole, taken entries extend the length; QueueWriter::Start cuts the journal back to
        // it before appending.
        reading.length = device->pos();
    }
    // When nothing was taken, nothing is marked gone, so the queue stays as the file read it.
    replay.End();
    reading.outcome = following ? Outcome::Applied : Outcome::Older;
    return reading;
}

QueueJournal::Files QueueJournal::ReadFiles(const QString &queuePath)
{
    Files files;
    Queue &queue = files.queue;
    QFile file(queuePath);
    if (file.exists()) {
        // A file that cannot be opened or is over the size limit gives no records and no base, so
        // its journal is not read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > MaxQueueFileSize) {
            const QString reason = file.isOpen() ? QStringLiteral("is too large") : file.errorString();
            files.damage << QStringLiteral("cannot be read (%1)").arg(reason);
            return files;
        }
        // Read from the file as it goes: the whole file in memory at once
        // would cost as much as the records made of it.
        QCryptographicHash digest(QCryptographicHash::Sha1);
        // The digest takes the bytes as they are read, so the file is read only once.
        switch (QueueFile::Read(&file, &queue.records, &digest)) {
        case QueueFile::Outcome::Complete: break;
        case QueueFile::Outcome::Truncated: files.damage << QStringLiteral("ends in a cut record"); return files;
        case QueueFile::Outcome::UnknownVersion:
            files.damage << QStringLiteral("has a version this program does not know");
            return files;
        }
        files.hasBase = true;
        // The keys are filled below, once the records have their places.
        files.base = { file.size(), digest.result(), {} };
    }
    // Until the journal names them, the records' keys are their places.
    for (int i = 0; i < queue.records.size(); ++i)
        queue.keys.append(quint64(i));
    files.base.keys = queue.keys;
    QFile journal(PathBeside(queuePath));
    // Without a whole queue file there is nothing for a journal to follow; a journal that cannot
    // be opened leaves the file's records as they are.
    if (!files.hasBase || !journal.open(QIODevice::ReadOnly))
        return files;
    const Reading reading = Read(&journal, files.base.size, files.base.digest, &queue);
    // An Older journal took no save, so the queue is the file's alone and no journal length is
    // given to the writer.
    if (reading.outcome == Outcome::Older) {
        files.notes << QStringLiteral("The queue's journal follows an older queue file; it is left out");
        return files;
    }
    files.journalLength = reading.length;
    files.saves = reading.saves;
    if (reading.damagedTail)
        files.notes << QStringLiteral("The queue's journal ends in a cut or damaged save after %1 saves; what follows "
                                      "them is left out")
                           .arg(reading.saves);
    return files;
}
