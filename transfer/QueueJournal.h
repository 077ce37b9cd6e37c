#pragma once

#include "transfer/QueueFile.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// The journal "tasks.bin.journal" beside the queue file, so that a save
// writes what changed rather than the whole queue. Each entry is framed with
// its length and a checksum, so that a cut or damaged tail drops whole
// entries and never part of one:
// - the first names the queue file it follows (its size and digest) and the
//   key of each of that file's records, in their order;
// - a save holds the records that changed, each with its task's key (a key
//   the queue does not hold yet joins at its end), the keys removed, and the
//   whole order of keys where the order changed otherwise;
// - a fold names a queue file made of the state after that many saves, with
//   its records' keys: once that file has replaced the one the journal
//   follows, only the saves after those are read on top of it.
// A journal that names neither the queue file on the disk is older than it
// and is left out. Every length and count is checked against the bytes
// there and every save against the queue before any of it is taken.
class QueueJournal
{
public:
    using Keys = QVector<quint64>;
    // A queue file as the journal names it.
    struct Base
    {
        qint64 size = 0;
        QByteArray digest;
        Keys keys;
    };
    // The journal's name beside the queue file at `queuePath`.
    static QString PathBeside(const QString &queuePath);
    // The digest of a queue file's bytes, as a Base holds it.
    static QByteArray Digest(const QByteArray &bytes);

    // The entries' bytes, framed.
    static QByteArray Header(const Base &base);
    static QByteArray Fold(const Base &base, quint32 saves);
    // `put`: keys and their records' bytes (QueueFile::Entry::Bytes).
    static QByteArray Save(const QVector<QPair<quint64, QByteArray>> &put, const Keys &removed, const Keys *order);

    // The queue as read: its records and their keys, in order.
    struct Queue
    {
        QList<QueueFile::Record> records;
        Keys keys;
    };
    enum class Outcome {
        Applied, // the journal follows the queue file: its saves are taken
        Older, // it names another queue file, or no entry can be read
    };
    struct Reading
    {
        Outcome outcome = Outcome::Older;
        // The bytes of the whole entries read, and the saves among them.
        qint64 length = 0;
        quint32 saves = 0;
        // Bytes after those that are no whole entry, or a save that does
        // not fit the queue: left out.
        bool damagedTail = false;
    };
    // Reads the journal `device` over `queue`, read from the queue file of
    // `size` bytes and `digest`, whose keys are its records' places until
    // the journal names them.
    static Reading Read(QIODevice *device, qint64 size, const QByteArray &digest, Queue *queue);
    static Reading Read(const QByteArray &bytes, qint64 size, const QByteArray &digest, Queue *queue);

    // What the queue file at `queuePath` and its journal hold, as the next
    // start reads them.
    struct Files
    {
        Queue queue;
        // The queue file, when there is one the journal may follow, and
        // the bytes of the journal's whole entries that follow it, with the
        // saves among them.
        bool hasBase = false;
        Base base;
        qint64 journalLength = 0;
        quint32 saves = 0;
        // What kept the queue file from being read whole, and what the
        // journal's reading found.
        QStringList damage;
        QStringList notes;
    };
    static Files ReadFiles(const QString &queuePath);

    // An entry, and all of a journal, is at most this long: a save of every
    // task of a large queue stays far below it.
    static constexpr qint64 MaxEntryBytes = 256 * 1024 * 1024;
};
