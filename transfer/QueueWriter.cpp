#include "QueueWriter.h"

#include "core/SaveFile.h"
#include "core/Tools.h"
#include "core/UtcConverter.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QThread>

#include <unistd.h>

#include <utility>

namespace {
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A calm journal is folded only once it holds this much at least.
const qint64 MinCalmFoldBytes = 64 * 1024;

QueueJournal::Keys KeysOf(const QueueFile::Parts &parts)
{
    QueueJournal::Keys keys;
    for (const auto &part : parts) {
        for (const auto &entry : part)
            keys.append(entry->key);
    }
    return keys;
}
} // namespace

QueueWriter::FoldHook QueueWriter::foldHook;
std::function<void(const QString &path)> QueueWriter::writtenHook;

QueueWriter::QueueWriter(Failed failed)
    : failed(std::move(failed))
{ }

QueueWriter::~QueueWriter()
{
    {
        QMutexLocker locker(&mutex);
        ending = true;
        waiting.reset();
        changed.wakeAll();
    }
    if (folder)
        folder->wait();
    if (thread)
        thread->wait();
}

void QueueWriter::Start(const QString &queuePath, const Found &found)
{
    Settle(-1);
    QMutexLocker locker(&mutex);
    CloseFiles();
    dead = false;
    path = queuePath;
    hasBase = found.hasBase;
    base = found.base;
    saves = found.saves;
    written = found.parts;
    onDisk.clear();
    order.clear();
    for (const auto &part : found.parts) {
        for (const auto &entry : part) {
            onDisk.insert(entry->key, entry);
            order.append(entry->key);
        }
    }
    // The journal goes on after its last whole entry; without one, the
    // first write begins a new one.
    if (hasBase && found.journalLength > 0) {
        journal.setFileName(QueueJournal::PathBeside(path));
        if (!journal.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !journal.resize(found.journalLength)
            || !journal.seek(found.journalLength))
            CloseFiles();
    }
}

void QueueWriter::Write(const QString &to, const QueueFile::Parts &records, QueueFile::Parts released, bool flush)
{
    QMutexLocker locker(&mutex);
    // A version replaced before it was written is let go of on the writing
    // thread too: records only it still holds are freed there. Its flush
    // is asked of the one that replaces it.
    if (waiting) {
        flush = flush || waiting->flush;
        superseded.push_back(std::move(waiting));
    }
    waiting.reset(new Version { to, records, std::move(released), flush });
    if (!thread) {
        thread.reset(QThread::create([this] { Run(); }));
        thread->start();
    }
    changed.wakeAll();
}

bool QueueWriter::Wait(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QMutexLocker locker(&mutex);
    while ((waiting || writing) && !dead && changed.wait(&mutex, deadline)) { }
    return (!waiting && !writing) || dead;
}

bool QueueWriter::Settle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QMutexLocker locker(&mutex);
    while ((waiting || writing || folder) && !dead && !deadline.hasExpired()) {
        if (folder && folder->isFinished()) {
            folder->wait();
            folder.reset();
            continue;
        }
        // In short slices: a fold's thread has finished only after its last
        // wake.
        const qint64 left = deadline.isForever() ? 10 : qMax<qint64>(1, deadline.remainingTime());
        changed.wait(&mutex, ulong(qMin<qint64>(10, left)));
    }
    const bool settled = (!waiting && !writing && !folder) || dead;
    if (settled)
        CloseFiles();
    return settled;
}

QList<QPair<QString, QString>> QueueWriter::TakeFailures()
{
    QMutexLocker locker(&mutex);
    return std::exchange(failures, {});
}

void QueueWriter::Run()
{
    QMutexLocker locker(&mutex);
    for (;;) {
        bool calm = false;
        while (!waiting && !ending && foldAsk == FoldAsk::None && !calm) {
            if (folder && folder->isFinished()) {
                folder->wait();
                folder.reset();
            }
            // A journal that holds a fair share of the queue is folded
            // once nothing has been saved for a while.
            if (!folder && !dead && FoldDue(true))
                calm = !changed.wait(&mutex, calmMs);
            else
                changed.wait(&mutex);
        }
        if (ending)
            return;
        if (foldAsk != FoldAsk::None) {
            const FoldAsk ask = std::exchange(foldAsk, FoldAsk::None);
            locker.unlock();
            if (ask == FoldAsk::Mark)
                Mark();
            else
                Switch();
            locker.relock();
            foldStepDone = true;
            changed.wakeAll();
            continue;
        }
        if (!waiting) {
            if (calm && !folder && !dead && FoldDue(true))
                StartFold();
            continue;
        }
        std::unique_ptr<Version> version = std::move(waiting);
        std::vector<std::unique_ptr<Version>> replaced = std::exchange(superseded, {});
        writing = true;
        const bool stopped = dead;
        locker.unlock();
        replaced.clear();

        const QString failure = stopped ? QString() : Take(*version);
        locker.relock();
        writing = false;
        if (!failure.isEmpty()) {
            failures.append({ version->path, failure });
            failed();
        }
        if (folder && folder->isFinished()) {
            folder->wait();
            folder.reset();
        }
        if (!folder && !dead && FoldDue(false))
            StartFold();
        changed.wakeAll();
        // Let go of once the write is told done, and outside the lock: the
        // records a bulk change released take a while to free.
        locker.unlock();
        version.reset();
        locker.relock();
    }
}

QString QueueWriter::Take(const Version &version)
{
    // The queue moved to another folder: it is written whole there.
    if (version.path != path) {
        CloseFiles();
        path = version.path;
    }
    // A fold under way would put an older queue file in place of the whole
    // one: it is given up first.
    if (!hasBase)
        GiveUpFold();
    const QString failure = hasBase ? Append(version) : WriteWhole(version);
    if (!failure.isEmpty()) {
        // What the files hold is no longer known: the next write writes the
        // queue whole.
        journal.close();
        hasBase = false;
    } else if (writtenHook) {
        writtenHook(path);
    }
    return failure;
}

QString QueueWriter::WriteWhole(const Version &version)
{
    // A portable copy's queue may be the first file of the per-user folder.
    QString failure = Tools::MakePrivateFolder(QFileInfo(path).absolutePath());
    if (!failure.isEmpty())
        return failure;
    const QByteArray bytes = QueueFile::Join(version.records);
    if (bytes.isEmpty())
        return QStringLiteral("the queue is too large to be written");
    failure = SaveFile(path, bytes, OwnerOnly);
    if (!failure.isEmpty())
        return failure;
    hasBase = true;
    base = { bytes.size(), QueueJournal::Digest(bytes), KeysOf(version.records) };
    written = version.records;
    onDisk.clear();
    for (const auto &part : version.records) {
        for (const auto &entry : part)
            onDisk.insert(entry->key, entry);
    }
    order = base.keys;
    // The next write begins a journal that follows the new file.
    journal.close();
    saves = 0;
    return QString();
}

QString QueueWriter::Append(const Version &version)
{
    const QByteArray entry = Changes(version);
    if (entry.isEmpty() && !version.flush)
        return QString();
    return AppendBytes(entry, version.flush);
}

QByteArray QueueWriter::Changes(const Version &version)
{
    UtcConverter converter;
    QVector<QPair<quint64, QByteArray>> put;
    // While the records keep their places, only the parts not shared with
    // the last version hold changes.
    bool samePlaces = version.records.size() == written.size();
    for (int i = 0; samePlaces && i < written.size(); ++i) {
        const auto &now = version.records.at(i);
        const auto &before = written.at(i);
        if (now.isSharedWith(before))
            continue;
        samePlaces = now.size() == before.size();
        for (int j = 0; samePlaces && j < now.size(); ++j)
            samePlaces = now.at(j)->key == before.at(j)->key;
    }
    QueueJournal::Keys removed;
    QueueJournal::Keys keys;
    bool reordered = false;
    if (samePlaces) {
        for (int i = 0; i < written.size(); ++i) {
            if (version.records.at(i).isSharedWith(written.at(i)))
                continue;
            for (const auto &entry : version.records.at(i)) {
                auto &kept = onDisk[entry->key];
                if (kept != entry) {
                    kept = entry;
                    put.append({ entry->key, entry->Bytes(converter) });
                }
            }
        }
    } else {
        keys = KeysOf(version.records);
        const QSet<quint64> now(keys.cbegin(), keys.cend());
        QueueJournal::Keys expected;
        for (const quint64 key : qAsConst(order)) {
            if (now.contains(key))
                expected.append(key);
            else
                removed.append(key);
        }
        for (const quint64 key : qAsConst(removed))
            onDisk.remove(key);
        for (const auto &part : version.records) {
            for (const auto &entry : part) {
                auto kept = onDisk.find(entry->key);
                if (kept == onDisk.end()) {
                    expected.append(entry->key);
                    onDisk.insert(entry->key, entry);
                } else if (*kept == entry) {
                    continue;
                } else {
                    *kept = entry;
                }
                put.append({ entry->key, entry->Bytes(converter) });
            }
        }
        reordered = expected != keys;
        order = keys;
    }
    written = version.records;
    if (put.isEmpty() && removed.isEmpty() && !reordered)
        return QByteArray();
    return QueueJournal::Save(put, removed, reordered ? &keys : nullptr);
}

QString QueueWriter::AppendBytes(const QByteArray &bytes, bool flush)
{
    if (!journal.isOpen()) {
        // A new journal, following the queue file as it is.
        const QString journalPath = QueueJournal::PathBeside(path);
        const QString failure = SaveFile(journalPath, QueueJournal::Header(base), OwnerOnly);
        if (!failure.isEmpty())
            return failure;
        journal.setFileName(journalPath);
        if (!journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            hasBase = false;
            return journal.errorString();
        }
        saves = 0;
    }
    if (!bytes.isEmpty()) {
        const qint64 before = journal.size();
        if (journal.write(bytes) != bytes.size() || !journal.flush()) {
            const QString failure = journal.errorString();
            // A part of the entry left at the end would hide every later one.
            if (!journal.resize(before))
                hasBase = false; // written whole next time
            return failure;
        }
        ++saves;
        QMutexLocker locker(&mutex);
        if (folder) {
            sinceFold.append(bytes);
            ++savesSinceFold;
        }
    }
    if (flush && ::fdatasync(journal.handle()) != 0)
        return QStringLiteral("the journal cannot be flushed to the disk");
    return QString();
}

void QueueWriter::GiveUpFold()
{
    QMutexLocker locker(&mutex);
    if (!folder)
        return;
    foldGivenUp = true;
    changed.wakeAll();
    while (!folder->isFinished())
        changed.wait(&mutex, 10);
    folder->wait();
    folder.reset();
}

bool QueueWriter::FoldDue(bool calm) const
{
    if (!hasBase || !journal.isOpen())
        return false;
    const qint64 size = journal.size();
    return calm ? size >= qMax(MinCalmFoldBytes, base.size / 16) : size > qMax(foldBound, base.size);
}

void QueueWriter::StartFold()
{
    sinceFold.clear();
    savesSinceFold = 0;
    foldGivenUp = false;
    folder.reset(QThread::create([this, to = path, snapshot = written, at = saves] { Fold(to, snapshot, at); }));
    folder->start();
}

void QueueWriter::Fold(const QString &queuePath, const QueueFile::Parts &snapshot, quint32 at)
{
    const QByteArray bytes = QueueFile::Join(snapshot);
    QMutexLocker locker(&mutex);
    const auto step = [this](FoldAsk ask) {
        foldAsk = ask;
        foldStepDone = false;
        changed.wakeAll();
        while (!foldStepDone && !ending && !dead && !foldGivenUp)
            changed.wait(&mutex);
        return foldStepDone && !foldGivenUp;
    };
    if (bytes.isEmpty() || ending || dead) {
        changed.wakeAll();
        return;
    }
    folded = { bytes.size(), QueueJournal::Digest(bytes), KeysOf(snapshot) };
    foldedSaves = at;
    if (!step(FoldAsk::Mark)) {
        changed.wakeAll();
        return;
    }
    locker.unlock();
    if (!Reached(FoldStep::Marked))
        return;
    const QString failure = SaveFile(queuePath, bytes, OwnerOnly, [this] {
        QMutexLocker locker(&mutex);
        return !ending && !foldGivenUp;
    });
    if (!failure.isEmpty() || !Reached(FoldStep::Replaced)) {
        locker.relock();
        if (!failure.isEmpty()) {
            failures.append({ queuePath, failure });
            failed();
        }
        changed.wakeAll();
        return;
    }
    locker.relock();
    if (!ending && !foldGivenUp)
        step(FoldAsk::Switch);
    changed.wakeAll();
}

void QueueWriter::Mark()
{
    QueueJournal::Base marked;
    quint32 at = 0;
    {
        QMutexLocker locker(&mutex);
        marked = folded;
        at = foldedSaves;
    }
    const qint64 before = journal.size();
    if (!journal.isOpen() || journal.write(QueueJournal::Fold(marked, at)) <= 0 || !journal.flush()
        || ::fdatasync(journal.handle()) != 0) {
        if (journal.isOpen())
            journal.resize(before);
        QMutexLocker locker(&mutex);
        foldGivenUp = true;
    }
}

void QueueWriter::Switch()
{
    QueueJournal::Base next;
    QByteArray since;
    quint32 count = 0;
    {
        QMutexLocker locker(&mutex);
        next = folded;
        since = std::exchange(sinceFold, {});
        count = savesSinceFold;
    }
    // The new queue file is in place: from now on the old journal holds
    // only what the new one holds too.
    const QString journalPath = QueueJournal::PathBeside(path);
    journal.close();
    base = next;
    const QString failure = SaveFile(journalPath, QueueJournal::Header(base) + since, OwnerOnly);
    if (!failure.isEmpty()) {
        // The old journal reads on from the fold it records, and the saves
        // go on there.
        QMutexLocker locker(&mutex);
        failures.append({ journalPath, failure });
        failed();
    } else if (!Reached(FoldStep::Switched)) {
        return;
    } else {
        saves = count;
    }
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        hasBase = false; // written whole next time
}

void QueueWriter::CloseFiles()
{
    // Files let go of may be moved or replaced: the next write writes the
    // queue whole.
    journal.close();
    hasBase = false;
}

bool QueueWriter::Reached(FoldStep step)
{
    if (!foldHook || foldHook(step))
        return true;
    QMutexLocker locker(&mutex);
    dead = true;
    changed.wakeAll();
    return false;
}
