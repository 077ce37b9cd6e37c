// ZFSProvider: the upload source: the request, and the file read a batch at
// a time, padded, enciphered and sent while the socket has room.
#include "ZFSProvider.h"

#include "core/Logging.h"
#include "transfer/Task.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <cstring>

void ZFSProvider::UploadFile(const QString &local, const QString &remote)
{
    if (!PrepareTransfer(remote, local, Direction::Upload))
        return;
    if (!file->open(QIODevice::ReadOnly)) {
        errorDetail = LocalFault(file->errorString());
        qCWarning(lcTransfer).noquote() << "Cannot open the upload's file" << file->fileName() << ":" << errorDetail;
        Fail(LocalOpenError);
        return;
    }
    // The size is taken once: a file that changed since its hashcode was
    // made would reach the server as another file. Exactly that many bytes
    // are sent, and the file must be the same at the end.
    uploadSize = file->size();
    uploadModified = QFileInfo(*file).lastModified();
    if (uploadSize != task->hashcode.fileSize) {
        errorDetail = Said(QT_TR_NOOP("the file's size has changed"));
        qCWarning(lcTransfer) << "The upload's file is" << uploadSize << "bytes, its hashcode says"
                              << task->hashcode.fileSize;
        Fail(LocalOpenError);
        return;
    }
    task->SetActive(true);
    ZFSProtocol(socket, ZFSProtocol::Upload) << remote << uploadSize;
    Sent(ZFSProtocol::Upload);
    WaitForReply();
}

void ZFSProvider::readyWrite(qint64 sent)
{
    if (stopRequested || Quitting()) {
        CloseHandles(true);
        return;
    }
    if (state != StateUploading || !file || !file->isReadable())
        return;
    task->doneBytes += quint64(sent);
    sentBytes += sent;
    if (sent > 0)
        DataMoved();
    if (file->pos() >= uploadSize) {
        if (socket->bytesToWrite() > 0)
            return;
        const QFileInfo now(file->fileName());
        if (now.size() != uploadSize || now.lastModified() != uploadModified) {
            UploadedFileChanged();
            return;
        }
        task->doneBytes = quint64(uploadSize);
        Finish(true);
        return;
    }
    // A write that fails at once may end the connection under the loop.
    for (qint64 queued = 0; state == StateUploading && socket->bytesToWrite() <= UploadBacklog; queued += UploadBatch) {
        if (queued >= EventBudget) {
            ContinueLater();
            break;
        }
        if (!sendChunk())
            break;
    }
}

void ZFSProvider::UploadedFileChanged()
{
    // What the server holds is no longer the checked file, and sending it
    // again would mix the two: the upload stops for good.
    errorDetail = Said(QT_TR_NOOP("the file changed during the upload"));
    qCWarning(lcTransfer).noquote() << "The upload's file changed while it was sent:" << Situation();
    task->tries = quint8(TransferManager::MaxTries);
    Fail(TransferError);
}

bool ZFSProvider::sendChunk()
{
    // Exactly the checked size is read, whatever the file holds now; a
    // read takes as many pieces as the cipher runs side by side.
    const qint64 position = file->pos();
    const qint64 wanted = qMin<qint64>(UploadBatch, uploadSize - position);
    if (wanted <= 0)
        return false;
    qint64 length = file->read(reinterpret_cast<char *>(buffer.get()), wanted);
    if (length < 0) {
        errorDetail = LocalFault(file->errorString());
        qCWarning(lcTransfer) << "Cannot read the upload's file:" << errorDetail;
        Fail(TransferError);
        return false;
    }
    if (length < wanted) {
        UploadedFileChanged(); // it became shorter
        return false;
    }
    qint64 lastLength = 0;
    if (position + length >= uploadSize) {
        const int lastPiece = int((length - 1) % PieceSize) + 1;
        lastLength = PaddedSize(lastPiece);
        std::memset(buffer.get() + length, lastLength - lastPiece, size_t(lastLength - lastPiece));
        length += lastLength - lastPiece;
    }
    RunCipher(length, lastLength);
    socket->write(reinterpret_cast<const char *>(buffer.get()), length);
    return true;
}
