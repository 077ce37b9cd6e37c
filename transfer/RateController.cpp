#include "RateController.h"

#include "transfer/RcTcpSocket.h"

#include <QPointer>
#include <QVector>

#include <limits>

Q_GLOBAL_STATIC(RateController, globalRateController)

namespace {
const qint64 NsPerSecond = 1000000000;

// What a limit allows in `elapsedNs`; no limit allows everything.
qint64 Budget(int limit, qint64 elapsedNs)
{
    return limit <= 0 ? std::numeric_limits<qint64>::max() / 4 : qint64(limit) * elapsedNs / NsPerSecond;
}
} // namespace

RateController *RateController::instance()
{
    return globalRateController();
}

RateController::RateController()
    : tick(this)
{
    clock.start();
    tick.setSingleShot(true);
    tick.setInterval(TickMs);
    connect(&tick, &QTimer::timeout, this, &RateController::transfer);
}

qint64 RateController::ReadBufferSize() const
{
    return downloadLimit <= 0 ? MaxReadBuffer : qMin(4 * qint64(downloadLimit), MaxReadBuffer);
}

void RateController::scheduleTransfer()
{
    if (!tick.isActive())
        tick.start();
}

void RateController::setUploadLimit(int bytesPerSecond)
{
    uploadLimit = bytesPerSecond;
}

void RateController::setDownloadLimit(int bytesPerSecond)
{
    if (bytesPerSecond == downloadLimit)
        return;
    downloadLimit = bytesPerSecond;
    const qint64 newSize = ReadBufferSize();
    // Guarded: reading emits readyRead(), whose handler may delete a socket.
    const QList<QPointer<RcTcpSocket>> registered(sockets.cbegin(), sockets.cend());
    for (RcTcpSocket *socket : registered) {
        if (!socket)
            continue;
        const qint64 current = socket->innerSocket().readBufferSize();
        if (newSize < current)
            socket->readFromSocket(2 * (current - newSize));
        socket->setReadBufferSize(newSize);
    }
}

void RateController::addSocket(RcTcpSocket *socket)
{
    connect(socket, &RcTcpSocket::readyToTransfer, this, &RateController::scheduleTransfer, Qt::UniqueConnection);
    socket->setReadBufferSize(ReadBufferSize());
    sockets.insert(socket);
    scheduleTransfer();
}

void RateController::removeSocket(RcTcpSocket *socket)
{
    if (!sockets.remove(socket))
        return;
    disconnect(socket, &RcTcpSocket::readyToTransfer, this, &RateController::scheduleTransfer);
    socket->setReadBufferSize(0);
}

void RateController::transfer()
{
    if (sockets.isEmpty())
        return;

    // Measured in nanoseconds from one clock, so that no fraction of a
    // millisecond is lost from tick to tick.
    const qint64 now = clock.nsecsElapsed();
    const qint64 elapsed = lastTransfer < 0 ? NsPerSecond : qMin(now - lastTransfer, NsPerSecond);
    qint64 writeBudget = Budget(uploadLimit, elapsed);
    qint64 readBudget = Budget(downloadLimit, elapsed);
    if (writeBudget == 0 && readBudget == 0) {
        scheduleTransfer();
        return;
    }

    // Guarded: a socket's user may delete it from a signal emitted below.
    QVector<QPointer<RcTcpSocket>> pending;
    for (RcTcpSocket *socket : qAsConst(sockets)) {
        if (socket->canTransferMore())
            pending.append(socket);
    }
    if (pending.isEmpty())
        return;

    lastTransfer = now;
    const qint64 writeCap = uploadLimit <= 0 ? MaxReadBuffer : 2 * qint64(uploadLimit);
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

            const qint64 available = qMin(readChunk, inner.bytesAvailable());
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

            const qint64 queued = inner.bytesToWrite();
            if (writeCap > queued) {
                const qint64 amount = qMin(writeCap - queued, qMin(writeChunk, writeBudget));
                if (amount > 0) {
                    const qint64 written = socket->writeToSocket(amount);
                    if (written > 0) {
                        writeBudget -= written;
                        moved = true;
                    }
                }
            }

            if (moved && socket->canTransferMore()) {
                moreToDo = true;
                ++it;
            } else {
                it = pending.erase(it);
            }
        }
    } while (moreToDo && (writeBudget > 0 || readBudget > 0) && !pending.isEmpty());

    if (moreToDo || writeBudget <= 0 || readBudget <= 0)
        scheduleTransfer();
}
