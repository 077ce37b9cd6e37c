#include "RcTcpSocket.h"

#include "transfer/RateController.h"

#include <QHostAddress>
#include <QMetaObject>

#include <cerrno>

#include <sys/socket.h>

RcTcpSocket::RcTcpSocket(QObject *parent)
    : QTcpSocket(parent)
    , inner(this)
{
    connect(this, &RcTcpSocket::readyRead, this, &RcTcpSocket::readyToTransfer);
    connect(this, &RcTcpSocket::connected, this, &RcTcpSocket::readyToTransfer);
    connect(&inner, &QTcpSocket::connected, this, &RcTcpSocket::connected);
    connect(&inner, &QTcpSocket::readyRead, this, &RcTcpSocket::readyRead);
    connect(&inner, &QTcpSocket::disconnected, this, &RcTcpSocket::disconnected);
    connect(&inner, &QAbstractSocket::errorOccurred, this, &RcTcpSocket::errorOccurred);
    connect(&inner, &QTcpSocket::bytesWritten, this, &RcTcpSocket::bytesWritten);
    connect(&inner, &QTcpSocket::stateChanged, this, &RcTcpSocket::socketStateChanged);
    connect(&inner, &QTcpSocket::bytesWritten, this, &RcTcpSocket::innerBytesWritten);
}

RcTcpSocket::~RcTcpSocket()
{
    // A socket deleted while registered must not stay in the controller.
    if (controller)
        controller->removeSocket(this);
}

bool RcTcpSocket::passesDownloads() const
{
    return controller && controller->downloadLimit <= 0;
}

bool RcTcpSocket::passesUploads() const
{
    return controller && controller->uploadLimit <= 0;
}

void RcTcpSocket::innerBytesWritten()
{
    if (outgoing.isEmpty())
        return;
    // Unlimited, what an earlier limit held back follows at once. Limited, a
    // tick that found the inner socket full moved nothing and scheduled no
    // other; once the network has taken bytes, the waiting rest can follow.
    if (passesUploads())
        passOutgoing();
    else
        emit readyToTransfer();
}

qint64 RcTcpSocket::passOutgoing()
{
    qint64 passed = 0;
    while (!outgoing.isEmpty()) {
        const qint64 accepted = inner.write(outgoing.front(), outgoing.frontSize());
        if (accepted < 1)
            break;
        outgoing.consume(accepted);
        passed += accepted;
    }
    return passed;
}

bool RcTcpSocket::innerHoldsLeftovers() const
{
    return inner.state() != ConnectedState && inner.bytesAvailable() > 0;
}

qint64 RcTcpSocket::bytesAvailable() const
{
    // Once the connection is gone nothing meters it: hand over the rest.
    if (innerHoldsLeftovers())
        const_cast<RcTcpSocket *>(this)->readAllPendingData();
    return incoming.size() + (passesDownloads() ? inner.bytesAvailable() : 0);
}

qint64 RcTcpSocket::bytesToWrite() const
{
    return inner.bytesToWrite() + outgoing.size();
}

bool RcTcpSocket::canReadLine() const
{
    return incoming.contains('\n') || (passesDownloads() && inner.canReadLine());
}

void RcTcpSocket::connectToHost(const QString &hostName, quint16 port, OpenMode mode, NetworkLayerProtocol protocol)
{
    // Unbuffered: the incoming queue is the only read buffer of this device.
    setOpenMode(mode | Unbuffered);
    inner.connectToHost(hostName, port, mode, protocol);
}

void RcTcpSocket::disconnectFromHost()
{
    if (!outgoing.isEmpty())
        writeToSocket(outgoing.size());
    inner.disconnectFromHost();
}

void RcTcpSocket::setReadBufferSize(qint64 size)
{
    QMetaObject::invokeMethod(this, "_setReadBufferSize", Qt::QueuedConnection, Q_ARG(qint64, size));
}

void RcTcpSocket::_setReadBufferSize(qint64 size)
{
    inner.setReadBufferSize(size);
}

void RcTcpSocket::socketStateChanged(QAbstractSocket::SocketState state)
{
    setLocalAddress(inner.localAddress());
    setLocalPort(inner.localPort());
    setPeerName(inner.peerName());
    setPeerAddress(inner.peerAddress());
    setPeerPort(inner.peerPort());
    setSocketState(state);
}

qint64 RcTcpSocket::readData(char *data, qint64 maxlen)
{
    qint64 copied = incoming.take(data, maxlen);
    // Unlimited, the user reads straight from the inner socket once the
    // bytes a tick released are gone, as from a plain socket, and then from
    // the network: the bytes come into the user's buffer without passing
    // through the inner socket's.
    if (copied < maxlen && passesDownloads()) {
        const qint64 got = inner.read(data + copied, maxlen - copied);
        if (got > 0)
            copied += got;
        if (copied < maxlen)
            copied += receiveDirectly(data + copied, maxlen - copied);
        inner.QAbstractSocket::readData(nullptr, 0); // re-arms, as in readFromSocket()
    }
    if (innerHoldsLeftovers())
        readAllPendingData();
    return copied;
}

qint64 RcTcpSocket::receiveDirectly(char *data, qint64 maxlen)
{
    const qintptr descriptor = inner.socketDescriptor();
    if (descriptor < 0 || inner.state() != ConnectedState)
        return 0;
    ssize_t got;
    do
        got = ::recv(int(descriptor), data, size_t(maxlen), MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    // An end or a failure of the connection is left to the inner socket:
    // its next read finds the connection closed and reports it.
    return got > 0 ? got : 0;
}

qint64 RcTcpSocket::readLineData(char *data, qint64 maxlen)
{
    return QIODevice::readLineData(data, maxlen);
}

qint64 RcTcpSocket::writeData(const char *data, qint64 len)
{
    // Unlimited, the bytes go to the inner socket at once and whole, as to a
    // plain socket, after any that an earlier limit held back.
    qint64 passed = 0;
    if (passesUploads()) {
        passOutgoing();
        if (outgoing.isEmpty())
            passed = qBound<qint64>(0, inner.write(data, len), len);
    }
    outgoing.append(data + passed, len - passed);
    emit readyToTransfer();
    return len;
}

bool RcTcpSocket::canTransferMore() const
{
    return bytesAvailable() >= 1 || bytesToWrite() > 0 || inner.bytesAvailable() > 0;
}

qint64 RcTcpSocket::readFromSocket(qint64 maxBytes)
{
    qint64 moved = 0;
    while (moved < maxBytes) {
        const qint64 got = inner.read(scratch, qMin<qint64>(maxBytes - moved, sizeof(scratch)));
        if (got < 1)
            break;
        incoming.append(scratch, got);
        moved += got;
    }
    // Reading re-arms the inner socket's read notification, which stops
    // while its buffer is full.
    inner.QAbstractSocket::readData(nullptr, 0);
    if (moved > 0)
        emit readyRead();
    return moved;
}

qint64 RcTcpSocket::writeToSocket(qint64 maxBytes)
{
    qint64 written = 0;
    while (!outgoing.isEmpty() && written < maxBytes) {
        const qint64 piece = qMin(qMin(maxBytes - written, outgoing.frontSize()), qint64(32768));
        const qint64 accepted = inner.write(outgoing.front(), piece);
        if (accepted < 1)
            break;
        outgoing.consume(accepted);
        written += accepted;
    }
    return written;
}

void RcTcpSocket::readAllPendingData()
{
    while (inner.bytesAvailable() > 0) {
        const qint64 got = inner.read(scratch, sizeof(scratch));
        if (got < 1)
            break;
        incoming.append(scratch, got);
    }
}

void RcTcpSocket::announceHeldBytes()
{
    if (passesDownloads() && bytesAvailable() > 0)
        emit readyRead();
}
