#pragma once

#include "transfer/OwnFile.h"

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// A download's own file moved to another file system (OwnFile::Copy) on a
// thread of its own, so that the window answers while it is copied: the
// copy starts as the object is made, and its progress and end are told
// here, on the thread that made it. The copying thread touches nothing but
// the files and this object's own results.
class OwnFileCopy : public QObject
{
    Q_OBJECT

public:
    // Moves the file `own` names, `size` bytes, from `from` to `to` in the
    // folder `folder` names.
    OwnFileCopy(const QString &from, const FileIdentity &own, qint64 size, const QString &to,
        const FileIdentity &folder, QObject *parent = nullptr);
    // A copy still running is called off and waited for: the original stays
    // whole, and nothing of the copy is left.
    ~OwnFileCopy() override;

    // Read once ended() came: how the move ended, the moved file's identity
    // and, for a failure, why.
    OwnFile::Moved outcome = OwnFile::Moved::Unknown;
    FileIdentity identity;
    QString error;

signals:
    // Every whole percent more of the file copied.
    void progressed(int percent);
    void ended();

private:
    QThread *thread = nullptr;
    std::atomic<bool> calledOff { false };
};
