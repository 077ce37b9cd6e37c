#pragma once

#include "transfer/RateAllowance.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

class RcTcpSocket;

// Shares one download and one upload limit, in bytes per second, between
// all registered sockets. It ticks only while there is work: a socket with
// bytes to move schedules one 50 ms tick, and a tick schedules the next only
// while work remains. A limit of 0 or below means no limit: in that
// direction a socket's user reads and writes through to the network as with
// a plain socket, and the tick adds no ceiling of its own.
class RateController : public QObject
{
    Q_OBJECT

public:
    // Kept in each socket's inner read buffer at most.
    static constexpr qint64 MaxReadBuffer = 8 * 1024 * 1024;
    // The inner read buffer while downloads are not limited: the socket's
    // user takes what waits past it straight from the network, and a buffer
    // this small is kept from one read to the next instead of made anew.
    static constexpr qint64 PassThroughReadBuffer = 16 * 1024;
    static constexpr int TickMs = 50;

    static RateController *instance();
    // A limit in KB/s, as the settings and the login answer name it, in
    // bytes per second: reckoned in 64 bits and kept within what a limit
    // holds, so that a large limit never wraps to a small one.
    static int BytesPerSecond(int kilobytesPerSecond);

    RateController();
    ~RateController() override;

    int uploadLimit = 52428800;
    int downloadLimit = 52428800;

public slots:
    void transfer();
    void scheduleTransfer();
    void setDownloadLimit(int bytesPerSecond);
    void setUploadLimit(int bytesPerSecond);
    void addSocket(RcTcpSocket *socket);
    void removeSocket(RcTcpSocket *socket);

private:
    qint64 ReadBufferSize() const;
    // Nothing is left to move: the next tick grants one tick's worth.
    void Rest();
    // Passes the socket's outgoing data on, up to `chunk` and `budget` and
    // two seconds' worth waiting in the inner socket, or, without a limit,
    // what an earlier limit held back. True when anything moved; `budget`
    // loses what was written.
    bool PassOutgoing(RcTcpSocket *socket, qint64 chunk, qint64 &budget);

    QElapsedTimer clock;
    qint64 lastTransfer = -1; // on `clock`, in nanoseconds, of the last tick that moved data; -1 while idle
    RateAllowance writes;
    RateAllowance reads;
    QSet<RcTcpSocket *> sockets;
    QTimer tick;
};
