// What a task's record in the queue file keeps: each field changes through
// its setter, which tells the next save, and the load takes a record as it
// was stored.
#include "Task.h"

#include "transfer/Tasks.h"

void Task::RecordChanged()
{
    Tasks::instance()->Unsaved(this);
}

bool Task::SetHashcode(const QString &text)
{
    const bool read = kept.hashcode.Decrypt(text);
    RecordChanged();
    return read;
}

void Task::SetUpload(bool upload)
{
    kept.isUpload = upload;
    RecordChanged();
}

void Task::SetElapsedMs(double ms)
{
    kept.elapsedMs = ms;
    RecordChanged();
}

void Task::SetFolder(const QString &folder)
{
    kept.folder = folder;
    RecordChanged();
}

void Task::SetDeleteKey(const QString &key)
{
    kept.deleteKey = key;
    RecordChanged();
}

void Task::SetFailure(const QString &text, const QString &cause)
{
    kept.failure = text;
    kept.failureCause = cause;
    RecordChanged();
}

void Task::SetFailureReason(const TransferFailure &reason)
{
    kept.failureReason = reason;
    RecordChanged();
}

void Task::SetDate(const QDateTime &date)
{
    kept.date = date;
    RecordChanged();
}

void Task::SetTries(quint8 tries)
{
    kept.tries = tries;
    RecordChanged();
}

void Task::SetOwnFile(const FileIdentity &file)
{
    kept.ownFile = file;
    RecordChanged();
}

void Task::SetChosenFolder(const FileIdentity &folder)
{
    kept.chosenFolder = folder;
    RecordChanged();
}

void Task::SetMoveLeftovers(const QList<MoveLeftover> &leftovers)
{
    kept.moveLeftovers = leftovers;
    RecordChanged();
}

void Task::TakeStored(const QueueFile::Record &record)
{
    kept.isUpload = record.isUpload;
    kept.folder = record.folder;
    kept.elapsedMs = record.elapsedMs;
    kept.deleteKey = record.deleteKey;
    kept.failure = record.failure;
    kept.failureCause = record.failureCause;
    // A shape this program does not know leaves the failure known only in
    // the words kept.
    if (record.failureShape <= TransferFailure::OwnWords)
        kept.failureReason.shape = TransferFailure::Shape(record.failureShape);
    kept.failureReason.code = record.failureCode;
    kept.failureReason.cause = record.failureSource;
    kept.failureReason.folder = record.failureFolder;
    kept.date = record.date;
    kept.tries = record.tries;
    kept.ownFile = record.ownFile;
    kept.chosenFolder = record.chosenFolder;
    kept.moveLeftovers = record.moveLeftovers;
}
