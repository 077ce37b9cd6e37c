#include "RateController.h"

#include "core/Singleton.h"
#include "transfer/RcTcpSocket.h"

#include <QPointer>
#include <QVector>

#include <limits>

namespace {
const qint64 NsPerSecond = 1000000000;
const qint64 TickNs = RateController::TickMs * (NsPerSecond / 1000);
} // namespace

RateController *RateController::instance()
{
    static Singleton<RateController> controller;
    return controller.Get();
}

int RateController::BytesPerSecond(int kilobytesPerSecond)
{
    return int(qBound<qint64>(0, qint64(kilobytesPerSecond) * 1024, std::numeric_limits<int>::max()));
}

RateController::RateController()
    : writes(TickNs)
    , reads(TickNs)
    , tick(this)
{
    clock.start();
    tick.setSingleShot(true);
    tick.setInterval(TickMs);
    connect(&tick, &QTimer::timeout, this, &RateController::transfer);
}

RateController::~RateController()
{
    for (RcTcpSocket *socket : qAsConst(sockets))
        socket->controller = nullptr;
}

qint64 RateController::ReadBufferSize() const
{
    return downloadLimit <= 0 ? PassThroughReadBuffer : qMin(4 * qint64(downloadLimit), MaxReadBuffer);
}

void RateController::scheduleTransfer()
{
    if (!tick.isActive())
        tick.start();
}

void RateController::setUploadLimit(int bytesPerSecond)
{
    if (bytesPerSecond != uploadLimit)
        writes.Restart();
    uploadLimit = bytesPerSecond;
}

void RateController::setDownloadLimit(int bytesPerSecond)
{
    if (bytesPerSecond == downloadLimit)
        return;
    downloadLimit = bytesPerSecond;
    reads.Restart();
    // The new limit counts from now: time that passed under the old one
    // grants nothing. Bytes an inner socket already holds beyond its smaller
    // buffer stay there and are metered like any others; it reads no more
    // from the network until it is below the new size. An idle controller
    // counts from its next tick anyway.
    if (lastTransfer >= 0)
        lastTransfer = clock.nsecsElapsed();
    for (RcTcpSocket *socket : qAsConst(sockets)) {
        socket->setReadBufferSize(ReadBufferSize());
        // Bytes that arrived under the old limit sit in the inner socket,
        // already announced there: once reads pass straight through,
        // nothing else would tell the user, as no more may come.
        if (bytesPerSecond <= 0)
            QMetaObject::invokeMethod(socket, &RcTcpSocket::announceHeldBytes, Qt::QueuedConnection);
    }
    // Under a limit, the tick meters them out.
    if (bytesPerSecond > 0)
        scheduleTransfer();
}

void RateController::addSocket(RcTcpSocket *socket)
{
    connect(socket, &RcTcpSocket::readyToTransfer, this, &RateController::scheduleTransfer, Qt::UniqueConnection);
    socket->setReadBufferSize(ReadBufferSize());
    socket->controller = this;
    sockets.insert(socket);
    scheduleTransfer();
}

void RateController::removeSocket(RcTcpSocket *socket)
{
    if (!sockets.remove(socket))
        return;
    disconnect(socket, &RcTcpSocket::readyToTransfer, this, &RateController::scheduleTransfer);
    socket->controller = nullptr;
    socket->setReadBufferSize(0);
}

void RateController::transfer()
{
    if (sockets.isEmpty()) {
        Rest();
        return;
    }

    // Measured in nanoseconds from one clock, so that no fraction of a
    // millisecond is lost from tick to tick. The first tick after a pause
    // grants one tick's worth: the time in which nothing was to be moved is
    // no credit, which would let up to a second's worth through at once.
    const qint64 now = clock.nsecsElapsed();
    const qint64 elapsed = lastTransfer < 0 ? TickNs : qMin(now - lastTransfer, NsPerSecond);
    const qint64 writeOffer = writes.Offer(uploadLimit, now, elapsed);
    const qint64 readOffer = reads.Offer(downloadLimit, now, elapsed);
    qint64 writeBudget = writeOffer;
    qint64 readBudget = readOffer;
    if (writeBudget == 0 && readBudget == 0) {
        // Below a byte, or the last second moved all it may: the fractions
        // add up over the next ticks.
        lastTransfer = now;
        writes.Took(0);
        reads.Took(0);
        scheduleTransfer();
        return;
    }

    // Guarded: a socket's user may delete it from a signal emitted below.
    QVector<QPointer<RcTcpSocket>> pending;
    for (RcTcpSocket *socket : qAsConst(sockets)) {
        if (socket->canTransferMore())
            pending.append(socket);
    }
    if (pending.isEmpty()) {
        Rest();
        return;
    }

    lastTransfer = now;
    const bool meterReads = downloadLimit > 0;
    bool moreToDo = false;
    do {
        const qint64 writeChunk = qMax<qint64>(writeBudget / pending.size(), 1);
        const qint64 readChunk = qMax<qint64>(readBudget / pending.size(), 1);
        moreToDo = false;

        for (auto it = pending.begin(); it != pending.end();) {
            if (writeBudget <= 0 && readBudget <= 0)
                break;
            RcTcpSocket *socket = *it;
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                it = pending.erase(it);
                continue;
            }
            RcTcpSocketHelper &inner = socket->innerSocket();
            bool moved = false;

            // Unlimited, the socket's user reads from the inner socket itself.
            const qint64 available = meterReads ? qMin(readChunk, inner.bytesAvailable()) : 0;
            if (available > 0) {
                const qint64 read = socket->readFromSocket(qMin(readBudget, available));
                if (read > 0) {
                    readBudget -= read;
                    moved = true;
                }
            }
            // readyRead() above may have closed or deleted the socket.
            if (!*it || (*it)->state() != QAbstractSocket::ConnectedState) {
                it = pending.erase(it);
                continue;
            }

            if (PassOutgoing(socket, writeChunk, writeBudget))
                moved = true;

            if (moved && socket->canTransferMore()) {
                moreToDo = true;
                ++it;
            } else {
                it = pending.erase(it);
            }
        }
    } while (moreToDo && (writeBudget > 0 || readBudget > 0) && !pending.isEmpty());
    writes.Took(writeOffer - writeBudget);
    reads.Took(readOffer - readBudget);

    if (moreToDo || writeBudget <= 0 || readBudget <= 0)
        scheduleTransfer();
    else
        Rest(); // idle until a socket has bytes to move again
}

bool RateController::PassOutgoing(RcTcpSocket *socket, qint64 chunk, qint64 &budget)
{
    // Unlimited, only what an earlier limit held back is left.
    if (uploadLimit <= 0)
        return socket->passOutgoing() > 0;
    // The inner socket holds at most two seconds' worth of unsent data.
    const qint64 room = 2 * qint64(uploadLimit) - socket->innerSocket().bytesToWrite();
    const qint64 amount = qMin(room, qMin(chunk, budget));
    if (amount <= 0)
        return false;
    const qint64 written = socket->writeToSocket(amount);
    if (written <= 0)
        return false;
    budget -= written;
    return true;
}

void RateController::Rest()
{
    lastTransfer = -1;
    writes.Rest();
    reads.Rest();
}
