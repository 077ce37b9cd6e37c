// ZFSProvider: the upload source: the request, the file read a batch at a
// time, padded, enciphered and sent while the socket has room, and the
// server's word that it holds the file whole.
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
    if (uploadSize != task->hashcode().fileSize) {
        errorDetail = Said(QT_TR_NOOP("the file's size has changed"));
        qCWarning(lcTransfer) << "The upload's file is" << uploadSize << "bytes, its hashcode says"
                              << task->hashcode().fileSize;
        Fail(LocalOpenError);
        return;
    }
    task->SetActive(true);
    uploadRemote = remote;
    roundFrom = -1;
    AskHeld();
}

void ZFSProvider::AskHeld()
{
    // The upload request names the file and its size, and its answer says
    // how much of it the server holds.
    state = StateConnected;
    ZFSProtocol(socket, ZFSProtocol::Upload) << uploadRemote << uploadSize;
    Sent(ZFSProtocol::Upload);
    WaitForReply();
}

void ZFSProvider::UploadHeld(qint64 held)
{
    // A file held whole has nothing left to send, whatever its size: its
    // last piece is shorter than the others. Only a resume within the file
    // must start at a whole piece.
    if (held >= uploadSize) {
        task->doneBytes = quint64(uploadSize);
        // Whole from what this provider sent, perhaps on a connection that
        // ended before the server said so: the host must still hear of it.
        const bool sent = unconfirmedData;
        unconfirmedData = false;
        Finish(sent);
        return;
    }
    if (held < 0 || held % PieceSize != 0) {
        errorDetail = Said(QT_TR_NOOP("invalid resume point"));
        qCWarning(lcTransfer) << "The file server named an invalid resume point" << held;
        Fail(TransferError);
        return;
    }
    // A round that ends where it began left the server nothing it kept:
    // sent again at once, it would be sent for ever. It is a failed try,
    // which waits as any other, and the failed tries before it still count.
    if (held == roundFrom) {
        task->SetTries(triesAtStart);
        task->doneBytes = quint64(held);
        errorDetail = Said(QT_TR_NOOP("the file server kept none of the data sent"));
        qCWarning(lcTransfer) << "The file server holds" << held
                              << "bytes again after the rest was sent:" << Situation();
        Fail(TransferError);
        return;
    }
    roundFrom = held;
    if (!file->seek(held)) {
        errorDetail = LocalFault(file->errorString());
        qCWarning(lcTransfer) << "Cannot seek in the upload's file:" << errorDetail;
        Fail(LocalOpenError);
        return;
    }
    task->doneBytes = quint64(held);
    state = StateUploading;
    task->setTableStatus(Task::Uploading, QString());
    task->StartCountingTime();
    QMetaObject::invokeMethod(this, "readyWrite", Qt::QueuedConnection, Q_ARG(qint64, 0));
}

void ZFSProvider::readyWrite(qint64 sent)
{
    if (stopRequested || Quitting()) {
        CloseHandles(true);
        return;
    }
    if (state != StateUploading || !file || !file->isReadable())
        return;
    // The last piece's padding is no byte of the file.
    task->doneBytes = quint64(qMin(qint64(task->doneBytes) + sent, uploadSize));
    sentBytes += sent;
    if (sent > 0) {
        DataMoved();
        unconfirmedData = true;
    }
    if (file->pos() >= uploadSize) {
        if (socket->bytesToWrite() > 0)
            return;
        const QFileInfo now(file->fileName());
        if (now.size() != uploadSize || now.lastModified() != uploadModified) {
            UploadedFileChanged();
            return;
        }
        // The last byte has left this program, not reached the server: the
        // systems' buffers between the two hold megabytes, which a lost
        // connection takes with it. The server's answer to the upload
        // request, sent again, says whether it holds the file whole or
        // where to go on from.
        AskHeld();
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
    task->SetTries(quint8(TransferManager::MaxTries));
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
