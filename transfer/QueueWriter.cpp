#include "QueueWriter.h"

#include "core/SaveFile.h"
#include "core/Tools.h"
#include "transfer/QueueFile.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <utility>

QueueWriter::QueueWriter(Failed failed)
    : failed(std::move(failed))
{ }

QueueWriter::~QueueWriter()
{
    if (!thread)
        return;
    {
        QMutexLocker locker(&mutex);
        ending = true;
        waiting.reset();
        changed.wakeAll();
    }
    thread->wait();
}

void QueueWriter::Write(const QString &path, const QueueFile::Parts &records, QueueFile::Parts released)
{
    QMutexLocker locker(&mutex);
    // A version replaced before it was written is let go of on the writing
    // thread too: records only it still holds are freed there.
    if (waiting)
        superseded.push_back(std::move(waiting));
    waiting.reset(new Version { path, records, std::move(released) });
    if (!thread) {
        thread.reset(QThread::create([this] { Run(); }));
        thread->start();
    }
    changed.wakeAll();
}

bool QueueWriter::Wait(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&mutex);
    ++waiters;
    while ((waiting || writing) && changed.wait(&mutex, deadline)) { }
    --waiters;
    return !waiting && !writing;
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
        while (!waiting && !ending)
            changed.wait(&mutex);
        if (ending)
            return;
        std::unique_ptr<Version> version = std::move(waiting);
        std::vector<std::unique_ptr<Version>> replaced = std::exchange(superseded, {});
        writing = true;
        locker.unlock();
        replaced.clear();

        // A portable copy's queue may be the first file of the per-user folder.
        QString failure = Tools::MakePrivateFolder(QFileInfo(version->path).absolutePath());
        if (failure.isEmpty()) {
            // The records' bytes made here serve a newer version too, which
            // shares every record that did not change since.
            const QByteArray bytes = QueueFile::Join(version->records);
            // A write that a waiting caller would have to sit through before
            // the newer version it waits for is given up.
            const auto wanted = [this] {
                QMutexLocker locker(&mutex);
                return !(waiting && waiters > 0);
            };
            failure = bytes.isEmpty()
                ? QStringLiteral("the queue is too large to be written")
                : SaveFile(version->path, bytes, QFileDevice::ReadOwner | QFileDevice::WriteOwner, wanted);
        }
        locker.relock();
        writing = false;
        if (!failure.isEmpty()) {
            failures.append({ version->path, failure });
            failed();
        }
        changed.wakeAll();
        // Let go of once the write is told done, and outside the lock: the
        // records a bulk change released take a while to free.
        locker.unlock();
        version.reset();
        locker.relock();
    }
}
