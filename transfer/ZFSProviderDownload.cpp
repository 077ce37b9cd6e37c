// ZFSProvider: the download sink: the request, the own file it writes,
// and the pieces read, deciphered, checked for padding and written.
#include "ZFSProvider.h"

#include "core/Global.h"
#include "core/Logging.h"
#include "core/ZevraHostClient.h"
#include "transfer/Task.h"
#include "transfer/Tasks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace {
QByteArray Md5(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5);
}
} // namespace

void ZFSProvider::DownloadFile(const QString &remote, const QString &local)
{
    if (!PrepareTransfer(remote, local, Direction::Download))
        return;

    // The file is made once the server says it has the download, so that
    // one it does not have leaves nothing behind; only a file of no bytes
    // is made at once, as nothing is asked for it. An own file already
    // there is opened now, to resume.
    const qint64 total = task->hashcode().fileSize;
    // A folder put in the place of the chosen one is not even asked for:
    // the download stops before the server sends anything.
    if (!(OwnFile::FolderAt(QFileInfo(local).path()) == task->chosenFolder())) {
        FolderReplaced();
        return;
    }
    if ((total <= 0 || OwnFile::Look(local, task->ownFile()) == OwnFile::Found::Own) && !OpenOwnFile())
        return;
    const qint64 existing = file->isOpen() ? file->size() : 0;
    if (existing >= total) {
        task->doneBytes = total;
        Finish(false);
        return;
    }
    // Only whole pieces can be resumed: a cut piece is fetched again.
    const qint64 remainder = existing % PieceSize;
    const qint64 offset = existing - remainder;
    if (remainder != 0) {
        qCDebug(lcTransfer) << "POSSIBLE DATA CORRUPTION; Seeking by" << remainder << "from" << existing << "to"
                            << offset;
        file->resize(offset);
    }
    if (file->isOpen())
        file->seek(offset);
    written = offset;
    task->doneBytes += offset;
    task->SetActive(true);

    ZevraHostClient::instance()->Request(this, ZevraHostPacket(ZevraHostPacket::DownloadEventCommand));

    const Account &account = Global::UserAccount;
    const Hashcode &hashcode = task->hashcode();
    const QByteArray digest = Md5(account.login + hashcode.uploader + QString::number(hashcode.fileSize)
        + hashcode.remoteName + QString::number(quint32(hashcode.serverId)));
    ZFSProtocol(socket, ZFSProtocol::Download) << total << offset << digest << remote;
    Sent(ZFSProtocol::Download);
    WaitForReply();
}

bool ZFSProvider::OpenOwnFile()
{
    QString reason;
    const auto openOrMake = [this, &reason] {
        // A file to be made is named in the queue before it exists: after a
        // kill between the making and the save below, the next start still
        // knows the empty file for its own.
        const bool making = task->ownFile().isNull();
        if (making) {
            Tasks::MarkMakingFile(task);
            Tasks::instance()->SaveCommitted();
        }
        FileIdentity identity = task->ownFile();
        const OwnFile::Opened opened = OwnFile::Open(file, task->chosenFolder(), task->ownFile(), &identity, &reason);
        task->SetOwnFile(making && opened != OwnFile::Opened::Created ? FileIdentity() : identity);
        return opened;
    };
    OwnFile::Opened opened = openOrMake();
    if (opened == OwnFile::Opened::Other) {
        // Whatever lies there stays as it is: the download goes on under
        // another name beside it.
        const QString taken = file->fileName();
        if (Tasks::instance()->GiveFreeName(task)) {
            qCWarning(lcTransfer) << "The download's path" << taken << "holds something it did not write; it goes to"
                                  << task->LocalPath() << "instead";
            task->SetOwnFile(FileIdentity());
            file->setFileName(task->LocalPath());
            opened = openOrMake();
        }
    }
    if (opened == OwnFile::Opened::FolderChanged) {
        FolderReplaced();
        return false;
    }
    if (opened == OwnFile::Opened::Created) {
        // Saved, and in the file, before a byte goes in: after any ending of
        // the program, only this file is taken for the download's own.
        Tasks::instance()->SaveCommitted();
    } else if (opened != OwnFile::Opened::Own) {
        errorDetail
            = LocalFault(opened == OwnFile::Opened::Other ? Said(QT_TR_NOOP("the file name is taken")) : reason);
        qCWarning(lcTransfer).noquote() << "Cannot open the download's file" << file->fileName() << ":" << errorDetail;
        Fail(LocalOpenError);
        return false;
    }
    return true;
}

void ZFSProvider::FolderReplaced()
{
    // Written nowhere else: the download stops until the user chooses its
    // folder again.
    // Short, the cause first: a row of the first window size reads it whole.
    errorCause = Said(QT_TR_NOOP("Chosen folder replaced"));
    errorFolder = LocalFolder();
    errorText = errorCause + QStringLiteral(": ") + errorFolder;
    qCWarning(lcTransfer).noquote() << "The download's folder was replaced since it was chosen; it stops:" << errorText;
    task->SetTries(quint8(TransferManager::MaxTries));
    Fail(LocalOpenError);
}

void ZFSProvider::ReceiveFromSocket(qint64 budget)
{
    // Read straight into the piece buffer after what the last read left of
    // a piece: readAll() would gather everything into an array of its own,
    // to be copied once more.
    qint64 taken = 0;
    while (state == StateDownloading) {
        if (taken >= budget) {
            ContinueLater();
            return;
        }
        const qint64 room = qMin(ReadSlice, BufferSize - held);
        const qint64 got = socket->read(reinterpret_cast<char *>(buffer.get()) + held, room);
        if (got <= 0)
            break;
        held += got;
        taken += got;
        receivedBytes += got;
        replyTimer.stop();
        ReceiveData(); // may end the download and free the socket
        // A full read may leave more past what the socket counts.
        if (state == StateDownloading && got < room && socket->bytesAvailable() <= 0)
            break;
    }
}

void ZFSProvider::ReceiveData(const QByteArray &data)
{
    qint64 taken = 0;
    do {
        const qint64 part = std::min({ qint64(data.size()) - taken, ReadSlice, BufferSize - held });
        std::memcpy(buffer.get() + held, data.constData() + taken, size_t(part));
        held += part;
        taken += part;
        ReceiveData();
    } while (state == StateDownloading && taken < data.size());
}

void ZFSProvider::ReceiveData()
{
    const qint64 total = task->hashcode().fileSize;
    if (written < total && !TakePieces())
        return;
    if (written < total)
        return;
    if (held > 0)
        qCWarning(lcTransfer) << "The file server sent" << held << "bytes past the end of the file";
    held = 0;
    if (!file->flush() || file->size() != total) {
        FailDownload(TransferError, LocalFault(WriteFailure()));
        return;
    }
    task->doneBytes = quint64(total);
    Finish(true);
}

bool ZFSProvider::WriteWhole(const char *data, qint64 length)
{
    // A short write is retried once more for the rest: the system tells why
    // it stopped only when nothing more goes in.
    qint64 done = 0;
    while (done < length) {
        const qint64 now = file->write(data + done, length - done);
        if (now <= 0)
            return false;
        done += now;
    }
    return true;
}

QString ZFSProvider::WriteFailure()
{
    // Qt reports a write that found no space left as a resource error.
    return file->error() == QFileDevice::ResourceError ? Said(QT_TR_NOOP("the disk is full")) : file->errorString();
}

bool ZFSProvider::TakePieces()
{
    // The whole pieces held; the file's last piece, padding and all, comes
    // whole or not at all.
    const qint64 remaining = task->hashcode().fileSize - written;
    const qint64 lastPlain = (remaining - 1) % PieceSize + 1;
    const qint64 lastLength = PaddedSize(int(lastPlain));
    const qint64 beforeLast = remaining - lastPlain;
    const bool ending = held >= beforeLast + lastLength;
    const qint64 length = ending ? beforeLast + lastLength : qMin(held, beforeLast) / PieceSize * PieceSize;
    if (length == 0)
        return true;
    // Deciphered where they lie and written in one go; a broken end keeps
    // the whole pieces before it.
    RunCipher(length, ending ? lastLength : 0);
    const bool broken = ending && !ValidPadding(length, int(lastLength - lastPlain));
    const qint64 plain = broken ? length - lastLength : ending ? remaining : length;
    if (!WriteWhole(reinterpret_cast<const char *>(buffer.get()), plain)) {
        // Nothing of this write counts: the file is cut back to what was
        // counted before it, so that a resume finds only whole pieces.
        FailDownload(TransferError, LocalFault(WriteFailure()));
        return false;
    }
    written += plain;
    task->doneBytes += quint64(plain);
    if (plain > 0)
        DataMoved();
    if (broken) {
        FailDownload(TransferError, tr("invalid end of file"));
        return false;
    }
    held -= length;
    std::memmove(buffer.get(), buffer.get() + length, size_t(held));
    return true;
}

bool ZFSProvider::ValidPadding(qint64 end, int expected) const
{
    const int padding = buffer[end - 1];
    bool valid = padding == expected;
    for (qint64 i = end - padding; valid && i < end; ++i)
        valid = buffer[i] == padding;
    return valid;
}

void ZFSProvider::FailDownload(Error code, const QString &detail)
{
    errorDetail = detail;
    qCWarning(lcTransfer).noquote()
        << QStringLiteral("The download failed in its data (%1): %2").arg(detail, Situation());
    held = 0;
    file->resize(written);
    Fail(code);
}
