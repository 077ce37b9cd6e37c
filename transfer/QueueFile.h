#pragma once

#include "transfer/OwnFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QVector>

#include <memory>
#include <utility>

class QCryptographicHash;
class UtcConverter;

// The bytes of the queue file "tasks.bin": a version byte, then one record
// per task until the end, with no count. Reading and writing are kept apart
// from the tasks so that any bytes can be read safely, also by a fuzzer.
// Version 5 adds the tries and the identity of the file a download wrote,
// version 6 that of the folder it was given, version 7 the text of the
// task's failure and its cause, version 8 what the failure was, from which
// its words are made again, and what a move of a download's file would
// leave behind; the older versions are read as they were written.
class QueueFile
{
public:
    static constexpr qint8 CurrentVersion = 8;
    // A move leaves at most two files behind at a time.
    static constexpr int MaxMoveLeftovers = 4;

    // A field added here needs its place in Same, WriteRecord and the reader.
    struct Record
    {
        QString hashcode;
        bool isUpload = false;
        QString folder;
        qint32 status = 0;
        double elapsedMs = 0;
        QString deleteKey;
        QDateTime date;
        quint8 tries = 0;
        FileIdentity ownFile;
        FileIdentity chosenFolder;
        QString failure;
        QString failureCause;
        // What the failure was (TransferFailure): its shape, error, cause
        // before translation and folder.
        quint8 failureShape = 0;
        qint32 failureCode = 0;
        QString failureSource;
        QString failureFolder;
        QList<MoveLeftover> moveLeftovers;
    };

    enum class Outcome {
        Complete, // every byte read into records
        Truncated, // the last record was cut short and is dropped
        UnknownVersion, // a version this program does not know: nothing read
    };

    // Reads every whole record of `bytes`, or of an open device from its
    // start; `records` gets those read before any fault.
    static Outcome Read(const QByteArray &bytes, QList<Record> *records);
    // `digest`, when given, takes every byte of the device read.
    static Outcome Read(QIODevice *device, QList<Record> *records, QCryptographicHash *digest = nullptr);
    // Reads `bytes` as one whole record of the current version.
    static bool ReadOne(const QByteArray &bytes, Record *record);
    static QByteArray Write(const QList<Record> &records);

    // A record as the queue keeps it from one save to the next, shared by
    // the versions of the file waiting to be written. Its fields never
    // change once it is made, and may be read on any thread; its bytes are
    // made the first time a version holding it is written and reused by
    // every later one, so that they are made once per change, on the
    // writing thread, which alone makes and reads them.
    class Entry
    {
    public:
        Entry(Record fields, quint64 key)
            : fields(std::move(fields))
            , key(key)
        { }

        const Record fields;
        // The task's for as long as the queue keeps it: the journal beside
        // the file names records by their keys (QueueJournal).
        const quint64 key;

        // Made on the first call; only ever called on one thread at a time.
        const QByteArray &Bytes(UtcConverter &converter) const;

    private:
        mutable QByteArray bytes;
    };
    // Records kept in parts of at most PartSize: a change copies the part
    // it falls in, not the whole list, where a copy of it is written.
    using Parts = QVector<QVector<std::shared_ptr<const Entry>>>;
    static constexpr int PartSize = 1024;
    // The file of the records of all parts, in their order; makes the bytes
    // of those that have none yet.
    static QByteArray Join(const Parts &parts);
    // Whether the two records are written alike. Cheap for a copy of a
    // record, whose texts and date share their data with the original: the
    // queue compares every task's record with its last written one at each
    // save.
    static bool Same(const Record &a, const Record &b);
};
