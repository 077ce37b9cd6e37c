// ZFSProvider: what a download and an upload share: the set-up, the one
// buffer, the cipher over whole pieces, the moved data and local faults.
#include "ZFSProvider.h"

#include "core/Logging.h"
#include "transfer/Task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void ZFSProvider::MakeBuffers()
{
    if (!buffer)
        buffer.reset(new unsigned char[BufferSize]);
    held = 0;
}

bool ZFSProvider::PrepareTransfer(const QString &remote, const QString &local, Direction direction)
{
    if (!task || task->id == 0 || remote.isEmpty() || local.isEmpty() || !isConnected || !isKeyCorrect()) {
        qCWarning(lcTransfer) << "A transfer cannot begin: no task, no name, no local path, no connection or no key";
        Fail(UnknownError);
        return false;
    }
    task->doneBytes = 0;
    dataMoved = false;
    triesAtStart = task->tries();
    MakeBuffers();
    delete file;
    file = new QFile(local, this);
    cipher.SetKey(dataKey, dataIv,
        direction == Direction::Download ? PieceCipher::Direction::Decipher : PieceCipher::Direction::Encipher);
    return true;
}

void ZFSProvider::DataMoved()
{
    // The server took the request and data flows: the failed attempts
    // before this one no longer count.
    if (!dataMoved) {
        dataMoved = true;
        task->SetTries(0);
    }
}

QString ZFSProvider::LocalFault(const QString &reason)
{
    errorCause = reason;
    errorFolder = LocalFolder();
    return tr("%1, folder %2").arg(reason, errorFolder);
}

QString ZFSProvider::LocalFolder() const
{
    // The task's path, not the file's name: a file opened by its handle
    // has none.
    return QDir::toNativeSeparators(QFileInfo(task->LocalPath()).absolutePath());
}

void ZFSProvider::RunCipher(qint64 length, qint64 lastLength)
{
    const qint64 head = length - lastLength;
    cipher.Run(buffer.get(), buffer.get(), head, PieceSize);
    if (lastLength > 0)
        cipher.Run(buffer.get() + head, buffer.get() + head, lastLength, int(lastLength));
}
