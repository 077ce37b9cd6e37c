#pragma once

#include "transfer/QueueFile.h"

#include <QByteArray>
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

// Writes the queue file on a thread of its own, so that a save costs the
// window's thread only the records that changed, and not even their bytes,
// which are made here. Each write is one whole version of the queue as it
// was when it was handed over; versions handed over while one is written
// are taken as one, the newest.
class QueueWriter
{
public:
    // Called on the writing thread when a write has failed; TakeFailures
    // says which.
    using Failed = std::function<void()>;

    explicit QueueWriter(Failed failed);
    // Waits for the version being written, drops any still waiting.
    ~QueueWriter();
    Q_DISABLE_COPY(QueueWriter)

    // Writes `records` as the queue file at `path`, in place of any version
    // still waiting. The records may be shared with later versions: their
    // bytes are made on the writing thread, once.
    // `released` holds records that no version needs any more: they are let
    // go of on the writing thread.
    void Write(const QString &path, const QueueFile::Parts &records, QueueFile::Parts released);
    // Waits up to `timeoutMs` until every version handed over is written;
    // false when one still is not. A version being written while a newer
    // one waits is given up meanwhile: only the newest is waited for.
    bool Wait(int timeoutMs);
    // The writes that failed since the last call: each file's path and why.
    QList<QPair<QString, QString>> TakeFailures();

private:
    void Run();

    const Failed failed;
    QMutex mutex;
    // Woken when a version is handed over, when one is written and when the
    // thread is to end.
    QWaitCondition changed;
    struct Version
    {
        QString path;
        QueueFile::Parts records;
        QueueFile::Parts released;
    };
    std::unique_ptr<Version> waiting;
    // Versions `waiting` replaced before the writing thread took them.
    std::vector<std::unique_ptr<Version>> superseded;
    bool writing = false;
    // Callers in Wait.
    int waiters = 0;
    QList<QPair<QString, QString>> failures;
    bool ending = false;
    std::unique_ptr<QThread> thread;
};
