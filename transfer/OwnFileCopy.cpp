#include "OwnFileCopy.h"

#include <QThread>

OwnFileCopy::OwnFileCopy(const QString &from, const FileIdentity &own, qint64 size, const QString &to,
    const FileIdentity &folder, QObject *parent)
    : QObject(parent)
{
    thread = QThread::create([this, from, own, size, to, folder] {
        int shown = 0;
        const auto going = [this, size, &shown](qint64 copied) {
            const int percent = size > 0 ? int(copied * 100 / size) : 100;
            if (percent > shown) {
                shown = percent;
                // Posted to this object: the destructor waits for this
                // thread before the object, and what was posted to it, go.
                QMetaObject::invokeMethod(
                    this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
            }
            return !calledOff.load();
        };
        outcome = OwnFile::Copy(from, own, to, folder, going, &identity, &error);
    });
    thread->setParent(this);
    // Queued: finished() comes from the copying thread once it is done with
    // the results.
    connect(thread, &QThread::finished, this, &OwnFileCopy::ended);
    thread->start();
}

OwnFileCopy::~OwnFileCopy()
{
    calledOff = true;
    // The copy looks at the call every megabyte copied and before the
    // original goes: the wait is that long, or a flush's.
    thread->wait();
}
