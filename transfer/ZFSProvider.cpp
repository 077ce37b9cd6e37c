// ZFSProvider: the connection and its walk over the file server's ports,
// the requests sent and the replies they get, and the end of a connection.
#include "ZFSProvider.h"

#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/Logging.h"
#include "core/ServiceConfig.h"
#include "core/WireFormat.h"
#include "transfer/RateController.h"
#include "transfer/RcTcpSocket.h"
#include "transfer/Server.h"
#include "transfer/Servers.h"
#include "transfer/Task.h"

#include <QFile>
#include <QMetaEnum>
#include <QSignalBlocker>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

ZFSProvider::ZFSProvider(Task *task, bool rateControlled)
    : AbstractProvider(task)
    , socket(nullptr)
    , metered(rateControlled)
{
    connectTimer.setSingleShot(true);
    connect(&connectTimer, &QTimer::timeout, this, [this] {
        if (state != StateConnecting)
            return;
        AbortSocket();
        if (ports.size() > 1) {
            ports.removeFirst();
            ConnectToCurrentPort();
            return;
        }
        errorDetail = Said(QT_TR_NOOP("connection timed out"));
        qCWarning(lcTransfer) << "No port of the file server answered in time";
        Fail(ConnectionError);
    });
    replyTimer.setSingleShot(true);
    connect(&replyTimer, &QTimer::timeout, this, [this] {
        if (state != StateConnected && state != StateDownloading)
            return;
        errorDetail = Said(QT_TR_NOOP("no answer from the file server"));
        qCWarning(lcTransfer).noquote() << "The file server did not answer in time:" << Situation();
        CloseHandles(true);
        Fail(ConnectionError);
    });
}

void ZFSProvider::WaitForReply()
{
    replyTimer.start(ServiceConfig::FileServerReplyTimeout());
}

void ZFSProvider::NewSocket()
{
    ReleaseSocket();
    socket = metered ? new RcTcpSocket : new QTcpSocket;
    connect(socket, &QTcpSocket::connected, this, &ZFSProvider::handleConnected);
    connect(socket, &QTcpSocket::disconnected, this, &ZFSProvider::handleDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &ZFSProvider::readyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &ZFSProvider::readyWrite);
    connect(socket, &QAbstractSocket::errorOccurred, this, &ZFSProvider::handleError);
}

void ZFSProvider::ReleaseSocket()
{
    if (!socket)
        return;
    // Later: this may run in one of the socket's own signals.
    socket->disconnect(this);
    socket->deleteLater();
    socket = nullptr;
}

void ZFSProvider::ReleaseClosedSocket()
{
    if (socket && socket->state() == QAbstractSocket::UnconnectedState)
        ReleaseSocket();
}

ZFSProvider::~ZFSProvider()
{
    // Closing the socket must not call back into a provider being destroyed.
    if (socket) {
        socket->disconnect(this);
        delete socket;
    }
}

bool ZFSProvider::Quitting() const
{
    return Global::ProgramState.quitting;
}

void ZFSProvider::AbortSocket()
{
    if (!socket)
        return;
    if (auto *rc = qobject_cast<RcTcpSocket *>(socket))
        rc->innerSocket().abort();
    else
        socket->abort();
}

QList<int> ZFSProvider::CandidatePorts(const QString &address, QString *hostPart)
{
    QList<int> candidates;
    const int colon = address.indexOf(QLatin1Char(':'));
    *hostPart = colon < 0 ? address : address.left(colon);
    if (colon >= 0) {
        for (const QString &piece : address.mid(colon + 1).split(QLatin1Char(',')))
            candidates.append(piece.trimmed().toInt());
    }
    candidates.append(Servers::instance()->WorkingPort(address));
    candidates.append(ServiceConfig::FileServerPort());
    candidates.append(ServiceConfig::FileServerFallbackPorts());
    QList<int> ports;
    for (int port : qAsConst(candidates)) {
        if (port > 0 && port < 65536 && !ports.contains(port))
            ports.append(port);
    }
    return ports;
}

void ZFSProvider::Connect(Server &server)
{
    // A connection still serving its operation is kept: its outcome is to
    // come. Any other gives way to a fresh one, also one that a stop still
    // closes gracefully or that an error has ended.
    if (isConnected && awaitingOutcome && !stopRequested)
        return;
    DropConnection();
    stopRequested = false;
    awaitingOutcome = true;
    request = 0;
    answered = false;
    receivedBytes = 0;
    sentBytes = 0;
    serverAddress = TextUpToZero(HostCrypto::Decrypt(server.address));
    ports = CandidatePorts(serverAddress, &host);
    state = StateConnecting;
    // A metered socket keeps what the last connection left unsent or
    // unread in its own queues, which an abort does not empty: those bytes
    // must never reach the next connection.
    if (!socket || (metered && (socket->bytesToWrite() > 0 || socket->bytesAvailable() > 0)))
        NewSocket();
    if (host.isEmpty()) {
        errorDetail = Said(QT_TR_NOOP("no server address"));
        qCWarning(lcTransfer) << "The file server's address cannot be read";
        Fail(ConnectionError);
        return;
    }
    ConnectToCurrentPort();
}

void ZFSProvider::DropConnection()
{
    connectTimer.stop();
    replyTimer.stop();
    if (socket) {
        const QSignalBlocker quiet(socket);
        AbortSocket();
        socket->disconnectFromHost();
    }
    ConnectionGone();
}

void ZFSProvider::ConnectionGone()
{
    if (auto *rc = qobject_cast<RcTcpSocket *>(socket))
        RateController::instance()->removeSocket(rc);
    isConnected = false;
    state = StateDisconnected;
    if (file)
        file->close();
    if (task)
        task->SetActive(false);
    // A task that waits holds no connection objects.
    ReleaseSocket();
    buffer.reset();
}

bool ZFSProvider::Busy() const
{
    if (state == StateConnecting)
        return connectTimer.isActive();
    return state != StateDisconnected && socket && socket->state() != QAbstractSocket::UnconnectedState;
}

void ZFSProvider::Finish(bool dataSent)
{
    CloseHandles(false);
    emit finished(dataSent);
}

void ZFSProvider::Fail(Error code)
{
    CloseHandles(false);
    emit error(code);
}

void ZFSProvider::Sent(ZFSProtocol::Command command)
{
    request = command;
    answered = false;
}

QString ZFSProvider::Situation() const
{
    static const char *const names[] = { "no", "download", "upload", "deletion", "size" };
    QString text = QLatin1String(names[request]) + QLatin1String(" request");
    if (task)
        text += QStringLiteral(" of task %1").arg(task->id);
    if (request != 0)
        text += answered ? QLatin1String(", answered") : QLatin1String(", not answered");
    text += QStringLiteral(", %1 bytes received and %2 sent on this connection").arg(receivedBytes).arg(sentBytes);
    if (task)
        text += QStringLiteral(", %1 of %2 bytes done").arg(task->doneBytes).arg(task->hashcode().fileSize);
    return text;
}

void ZFSProvider::ConnectToCurrentPort()
{
    if (!socket)
        NewSocket();
    connectTimer.start(ServiceConfig::FileServerConnectTimeout());
    socket->connectToHost(host, quint16(ports.first()), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void ZFSProvider::handleConnected()
{
    connectTimer.stop();
    if (auto *rc = qobject_cast<RcTcpSocket *>(socket))
        RateController::instance()->addSocket(rc);
    state = StateConnected;
    isConnected = true;
    errorDetail.clear();
    replies.clear();
    held = 0;
    // Remembered for this server alone: the user's port setting stays as set.
    if (!ports.isEmpty())
        Servers::instance()->SetWorkingPort(serverAddress, ports.first());
    emit connected();
}

void ZFSProvider::handleError(QAbstractSocket::SocketError socketError)
{
    if (stopRequested)
        return;
    // Reading what arrived may end the connection and free the socket,
    // which is deleted later: its error text can still be read.
    QTcpSocket *const failed = socket;
    connectTimer.stop();
    // What arrived before the connection broke is read before judging.
    if ((state == StateConnected || state == StateDownloading) && Drain())
        return;
    if (state == StateConnecting && ports.size() > 1) {
        ports.removeFirst();
        AbortSocket();
        ConnectToCurrentPort();
        return;
    }
    if (!awaitingOutcome)
        return; // already reported
    // A metered socket passes on its inner socket's error, not its text.
    auto *rc = qobject_cast<RcTcpSocket *>(failed);
    errorDetail = rc ? rc->innerSocket().errorString() : failed->errorString();
    qCWarning(lcTransfer).noquote()
        << QStringLiteral("The file-server connection failed (%1, %2): %3")
               .arg(QLatin1String(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(socketError)),
                   errorDetail, Situation());
    Fail(ConnectionError);
}

void ZFSProvider::handleDisconnected()
{
    connectTimer.stop();
    replyTimer.stop();
    if ((state == StateConnected || state == StateDownloading) && !stopRequested && Drain())
        return;
    ConnectionGone();
    emit disconnected();
    if (stopRequested || Quitting()) {
        emit stopped();
    } else if (awaitingOutcome) {
        // The server closed the connection before the operation ended.
        errorDetail = Said(QT_TR_NOOP("the server closed the connection"));
        qCWarning(lcTransfer).noquote() << "The file server closed the connection:" << Situation();
        Fail(ConnectionError);
    }
}

void ZFSProvider::Disconnect(bool force)
{
    // Closed on purpose: the connection's end is no news.
    awaitingOutcome = false;
    state = StateDisconnected;
    // An abort ends the connection at once, and its disconnected() frees
    // the socket: the calls below go to the object, which lives on until
    // the event loop deletes it.
    QTcpSocket *closing = socket;
    if (!closing)
        return;
    if (auto *rc = qobject_cast<RcTcpSocket *>(closing)) {
        if (force)
            rc->innerSocket().abort();
        rc->disconnectFromHost();
    } else {
        if (force)
            closing->abort();
        closing->disconnectFromHost();
    }
}

void ZFSProvider::requestStop()
{
    AbstractProvider::requestStop();
    if (state == StateDownloading || state == StateUploading) {
        state = StateStopping;
        return;
    }
    connectTimer.stop();
    replyTimer.stop();
    AbortSocket();
    emit stopped();
}

void ZFSProvider::CloseHandles(bool force)
{
    replyTimer.stop();
    if (task)
        task->SetActive(false);
    if (file)
        file->close();
    buffer.reset();
    Disconnect(force);
    // One that closed at once sends no disconnected() to free it by.
    ReleaseClosedSocket();
}

void ZFSProvider::GetFileSize(const QString &name)
{
    if (name.isEmpty() || !isConnected) {
        Fail(UnknownError);
        return;
    }
    ZFSProtocol(socket, ZFSProtocol::Size) << name;
    Sent(ZFSProtocol::Size);
    WaitForReply();
}

void ZFSProvider::DeleteFile(const QString &remoteName, const QString &fileName, QString key,
    AbstractProvider::DeleteType type, qulonglong value)
{
    if (remoteName.isEmpty() || !isConnected) {
        Fail(UnknownError);
        return;
    }
    const Account &account = Global::UserAccount;
    QByteArray token = (account.login + QStringLiteral("__") + fileName).toLatin1().toBase64();
    token.replace('=', QByteArray());
    std::reverse(token.begin(), token.end());
    if (key.isEmpty() && task)
        key = task->deleteKey();
    if (key.isEmpty() && !(account.permissionFlags & Account::Moderator)) {
        Fail(UnknownError);
        return;
    }
    ZFSProtocol(socket, ZFSProtocol::Delete) << qint8(type) << remoteName << key << token << qint64(value);
    Sent(ZFSProtocol::Delete);
    WaitForReply();
}

void ZFSProvider::readyRead()
{
    if (stopRequested || Quitting()) {
        CloseHandles(true);
        return;
    }
    if (state == StateConnected || state == StateUploading)
        ReadReplies(EventBudget);
    else if (state == StateDownloading)
        ReceiveFromSocket(EventBudget);
}

void ZFSProvider::ContinueLater()
{
    // The window answers late while megabytes are read, enciphered or
    // deciphered and written in one go: the rest follows on the next pass
    // of the event loop, which no notification may bring when the socket
    // holds it already.
    if (continuing)
        return;
    continuing = true;
    QTimer::singleShot(0, this, [this] {
        continuing = false;
        if (!socket)
            return;
        if (state == StateUploading)
            readyWrite(0);
        else
            readyRead();
    });
}

void ZFSProvider::ReadReplies(qint64 budget)
{
    // File data may follow a reply: it comes a budget at a time.
    const QByteArray arrived = socket->read(qMin(socket->bytesAvailable(), budget));
    receivedBytes += arrived.size();
    replies += arrived;
    int taken = 0;
    while (state == StateConnected || state == StateUploading) {
        ZFSProtocol::Reply reply;
        const int result = ZFSProtocol::TakeReply(replies, &taken, &reply);
        if (result == 0)
            break;
        if (result < 0) {
            errorDetail = Said(QT_TR_NOOP("unreadable reply"));
            qCWarning(lcTransfer).noquote() << "The file server sent an unreadable reply:" << Situation();
            replies.clear();
            Fail(TransferError);
            return;
        }
        HandleReply(reply);
        if (state == StateDownloading) {
            // File data may follow the reply in the same read.
            const QByteArray data = replies.mid(taken);
            replies.clear();
            if (!data.isEmpty())
                replyTimer.stop();
            ReceiveData(data);
            ReceiveFromSocket(budget - data.size());
            return;
        }
    }
    replies.remove(0, taken);
    if (arrived.size() == budget && socket && socket->bytesAvailable() > 0)
        ContinueLater();
}

void ZFSProvider::HandleReply(const ZFSProtocol::Reply &reply)
{
    const int command = reply.command;
    // Replies of commands this program does not know are skipped.
    if (command < ZFSProtocol::Download || command > ZFSProtocol::Size)
        return;
    replyTimer.stop();
    // A reply answers the request it follows: any other is a fault of the
    // server, never the outcome of this request.
    if (command != request || answered) {
        errorDetail = Said(QT_TR_NOOP("an answer to another request"));
        qCWarning(lcTransfer).noquote()
            << QStringLiteral("The file server answered command %1: %2").arg(command).arg(Situation());
        Fail(TransferError);
        return;
    }
    answered = true;
    if (command == ZFSProtocol::Delete || command == ZFSProtocol::Size) {
        if (reply.status != ZFSProtocol::Success) {
            Fail(reply.status == ZFSProtocol::NotFound ? FileNotFound : UnknownError);
            return;
        }
        if (command == ZFSProtocol::Size) {
            remoteSize = reply.values[0];
            uploadTime = reply.values[1];
            lastDownloadTime = reply.values[2];
        }
        Finish(true);
        return;
    }

    Error refusal = UnknownError;
    switch (reply.status) {
    case ZFSProtocol::Success: break;
    case ZFSProtocol::NotFound: refusal = FileNotFound; break;
    case ZFSProtocol::Incomplete: refusal = FileIncomplete; break;
    case ZFSProtocol::Failure: refusal = TransferError; break;
    case ZFSProtocol::Unknown: refusal = UnknownError; break;
    default:
        // An answer this program does not know leaves the request open:
        // the connection is of no more use.
        errorDetail = tr("unknown answer %1").arg(reply.status);
        qCWarning(lcTransfer).noquote() << QStringLiteral("The file server answered with the unknown status %1: %2")
                                               .arg(reply.status)
                                               .arg(Situation());
        Fail(ConnectionError);
        return;
    }
    if (reply.status != ZFSProtocol::Success) {
        qCWarning(lcTransfer).noquote() << QStringLiteral("The file server refused with status %1 (%2): %3")
                                               .arg(reply.status)
                                               .arg(QLatin1String(QMetaEnum::fromType<Error>().valueToKey(refusal)),
                                                   Situation());
        Fail(refusal);
        return;
    }
    if (command == ZFSProtocol::Download) {
        if (!file->isOpen()) {
            // Made where the task's file lies now: its folder may have
            // changed while the request was on its way.
            file->setFileName(task->LocalPath());
            if (!OpenOwnFile())
                return;
        }
        // Until the first bytes of the file come, nothing has moved for
        // the stall check to see either.
        WaitForReply();
        state = StateDownloading;
        task->setTableStatus(Task::Downloading, QString());
        task->StartCountingTime();
        return;
    }
    UploadHeld(reply.values[0]);
}

bool ZFSProvider::Drain()
{
    // The rate controller may not have handed over all that arrived.
    if (auto *rc = qobject_cast<RcTcpSocket *>(socket))
        rc->readAllPendingData();
    // The connection is gone: all of what arrived, at once.
    const qint64 all = std::numeric_limits<qint64>::max();
    if (state == StateConnected)
        ReadReplies(all); // also takes the file data that came with the reply
    else if (stopRequested || Quitting())
        readyRead();
    else
        ReceiveFromSocket(all);
    return state != StateConnected && state != StateDownloading && state != StateUploading;
}
