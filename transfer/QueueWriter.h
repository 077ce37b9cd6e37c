#pragma once

#include "transfer/QueueFile.h"
#include "transfer/QueueJournal.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <vector>

class QThread;

// Writes the queue on a thread of its own, so that a save costs the
// window's thread only the records that changed, and not even their bytes,
// which are made here. Each version handed over is written as what changed
// since the last one written, appended to the journal beside the queue file
// (QueueJournal); versions handed over while one is written are taken as
// one, the newest. Once the journal outgrows the queue file, or holds a fair
// share of it and the queue has been calm for a while, a thread of its own
// folds it into a new queue file, while saves go on being appended:
//   1. the queue as the journal last had it is made into a queue file's
//      bytes, and the journal records that fold, flushed;
//   2. the new queue file replaces the old one;
//   3. a new journal, following the new file and holding the saves made
//      since step 1, replaces the old journal.
// A program that ends at any step leaves files that read as the last whole
// state: before step 2 the old file and the journal, after it the new file
// and the saves after the fold.
class QueueWriter
{
public:
    // Called on the writing thread when a write has failed; TakeFailures
    // says which.
    using Failed = std::function<void()>;

    explicit QueueWriter(Failed failed);
    // Waits for the version being written, drops any still waiting, and
    // gives up a fold under way.
    ~QueueWriter();
    Q_DISABLE_COPY(QueueWriter)

    // What the files at `path` hold, as the load found them: the records'
    // entries in order, with their keys, in parts of QueueFile::PartSize; the queue file, when there is one
    // the journal may follow; the bytes of the journal's whole entries that
    // follow it, and the saves among them (none: a new journal is begun).
    struct Found
    {
        QueueFile::Parts parts;
        bool hasBase = false;
        QueueJournal::Base base;
        qint64 journalLength = 0;
        quint32 saves = 0;
    };
    // Takes what is on the disk as the last version written; a queue with
    // no queue file is written whole by the first write.
    void Start(const QString &path, const Found &found);

    // Writes `records` as the queue at `path`, in place of any version still
    // waiting; with `flush`, also onto the disk, past the system's cache.
    // The records may be shared with later versions: their bytes are made on
    // the writing thread, once. `released` holds records that no version
    // needs any more: they are let go of on the writing thread.
    void Write(const QString &path, const QueueFile::Parts &records, QueueFile::Parts released, bool flush);
    // Waits up to `timeoutMs` until every version handed over is written;
    // false when one still is not.
    bool Wait(int timeoutMs);
    // As Wait, and also until a fold under way has ended; then the files
    // are closed and may be moved: the next write writes the queue whole.
    bool Settle(int timeoutMs);
    // The writes that failed since the last call: each file's path and why.
    QList<QPair<QString, QString>> TakeFailures();

    // The journal is folded once it is larger than this and than the queue
    // file; at a calm moment once it holds a sixteenth of the queue file
    // and at least 64 KiB.
    void SetFoldBound(qint64 bytes) { foldBound = bytes; }
    // How long the queue must be calm before a fold.
    void SetCalmMs(int ms) { calmMs = ms; }

    // The moments of a fold a test may stop it at, as an ended program
    // would: every write stops there, leaving the files as they are.
    enum class FoldStep {
        Marked, // the journal records the fold; the old queue file is in place
        Replaced, // the new queue file is in place; the old journal too
        Switched, // the new journal is in place
    };
    using FoldHook = std::function<bool(FoldStep step)>;
    static FoldHook foldHook;
    // Told on the writing thread each time the files took a version, with
    // the queue file's path, before the version is told written. Null but
    // in tests, which read each state a kill could leave.
    static std::function<void(const QString &path)> writtenHook;

private:
    struct Version
    {
        QString path;
        QueueFile::Parts records;
        QueueFile::Parts released;
        bool flush = false;
    };
    void Run();
    // Writes the version: appended to the journal, or whole. The reason of
    // a failure, else empty.
    QString Take(const Version &version);
    QString WriteWhole(const Version &version);
    QString Append(const Version &version);
    // The save entry taking the disk from the last version written to
    // `version`; empty when nothing changed.
    QByteArray Changes(const Version &version);
    QString AppendBytes(const QByteArray &bytes, bool flush);
    // Whether the journal is to be folded now; `calm` after a calm while.
    bool FoldDue(bool calm) const;
    void StartFold();
    // Ends a fold under way without its queue file, and joins its thread.
    void GiveUpFold();
    void Fold(const QString &queuePath, const QueueFile::Parts &snapshot, quint32 saves);
    // The fold's steps on the writing thread, asked for by the folding one.
    void Mark();
    void Switch();
    void CloseFiles();
    bool Reached(FoldStep step);

    const Failed failed;
    QMutex mutex;
    // Woken when a version is handed over, when one is written, when a fold
    // asks for a step or ends, and when the thread is to end.
    QWaitCondition changed;
    std::unique_ptr<Version> waiting;
    // Versions `waiting` replaced before the writing thread took them.
    std::vector<std::unique_ptr<Version>> superseded;
    bool writing = false;
    QList<QPair<QString, QString>> failures;
    bool ending = false;
    // A test stopped a fold as an ended program would: nothing is written.
    bool dead = false;
    std::unique_ptr<QThread> thread;

    // The files, as the writing thread keeps them.
    QString path;
    QFile journal;
    bool hasBase = false;
    QueueJournal::Base base;
    quint32 saves = 0;
    // The last version written: its parts, and each key's record.
    QueueFile::Parts written;
    QHash<quint64, std::shared_ptr<const QueueFile::Entry>> onDisk;
    QueueJournal::Keys order;
    qint64 foldBound = 8 * 1024 * 1024;
    int calmMs = 60000;

    // The fold, under the mutex: its thread, the step it asks for and
    // whether that is done, the queue file it made and the saves appended
    // since its state was taken, to begin the new journal with.
    std::unique_ptr<QThread> folder;
    enum class FoldAsk { None, Mark, Switch };
    FoldAsk foldAsk = FoldAsk::None;
    bool foldStepDone = false;
    bool foldGivenUp = false;
    QueueJournal::Base folded;
    quint32 foldedSaves = 0;
    QByteArray sinceFold;
    quint32 savesSinceFold = 0;
};
