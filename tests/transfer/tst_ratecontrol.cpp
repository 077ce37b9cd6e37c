// Rate-controlled sockets over loopback: limits, sharing, limit changes, no
// limit, draining after the peer closes, and sockets deleted while registered.
#include "support/ProgramState.h"
#include "transfer/ByteQueue.h"
#include "transfer/RateAllowance.h"
#include "transfer/RateController.h"
#include "transfer/RcTcpSocket.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <limits>
#include <memory>

namespace {
// A registered rate-controlled socket connected to a plain peer.
struct Link
{
    QTcpServer server;
    RcTcpSocket *client = new RcTcpSocket;
    QTcpSocket *peer = nullptr;
    qint64 received = 0; // bytes the client's user has read
    QMetaObject::Connection reader;

    Link()
    {
        reader
            = QObject::connect(client, &QIODevice::readyRead, client, [this] { received += client->readAll().size(); });
    }
    ~Link() { delete client; }

    bool open()
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client->connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        if (!server.waitForNewConnection(5000))
            return false;
        peer = server.nextPendingConnection();
        QElapsedTimer wait;
        wait.start();
        while (client->state() != QAbstractSocket::ConnectedState && wait.elapsed() < 5000)
            QTest::qWait(5);
        if (client->state() != QAbstractSocket::ConnectedState)
            return false;
        RateController::instance()->addSocket(client);
        return true;
    }

    qint64 drainPeer() { return peer->readAll().size(); }
};

QTimer *Tick()
{
    return RateController::instance()->findChild<QTimer *>();
}

// Counts the controller's ticks as they start, before their work is done.
class TickCounter : public QObject
{
public:
    TickCounter() { Tick()->installEventFilter(this); }
    ~TickCounter() override { Tick()->removeEventFilter(this); }
    int ticks = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++ticks;
        return false;
    }
};

// Waits `ms` and returns what the client's user read meanwhile.
qint64 ReceivedDuring(Link &link, int ms)
{
    const qint64 before = link.received;
    QTest::qWait(ms);
    return link.received - before;
}
} // namespace

class RateControlTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void byteQueueKeepsOrder();

    void uploadLimitHeld();
    void downloadLimitHeld();
    void sharedFairly_data();
    void sharedFairly();
    void tinyLimitsStillMove_data();
    void tinyLimitsStillMove();
    void everySecondHoldsTheLimit_data();
    void everySecondHoldsTheLimit();
    void unchangedLimitKeepsTheBudget();
    void firstTickAfterIdleGrantsOneTick_data();
    void firstTickAfterIdleGrantsOneTick();
    void lowerLimitTakesEffectAtOnce_data();
    void lowerLimitTakesEffectAtOnce();
    void readBufferFollowsLimit_data();
    void readBufferFollowsLimit();
    void noLimit_data();
    void noLimit();
    void noLimitPassesBytesAsTheyArrive_data();
    void noLimitPassesBytesAsTheyArrive();
    void noLimitKeepsOrderToTheEnd();
    void uploadWaitsForSlowPeer();
    void limitChangesLeaveNothingWaiting_data();
    void limitChangesLeaveNothingWaiting();
    void drainAfterPeerCloses();
    void socketDeletedWhileRegistered();
    void socketDeletedByItsReader();
};

void RateControlTest::init()
{
    ResetProgramState();
}

void RateControlTest::byteQueueKeepsOrder()
{
    // Pieces of every size against a plain array: small ones sharing a
    // block, large ones of their own, reads across block ends, and emptied
    // blocks taken again.
    QRandomGenerator random(8);
    ByteQueue queue;
    QByteArray expected;
    quint8 next = 0;
    QByteArray out(400 * 1024, Qt::Uninitialized);
    for (int step = 0; step < 400; ++step) {
        const int sizes[] = { 1, 100, 70 * 1024, 300 * 1024 };
        const int size = 1 + int(random.bounded(sizes[random.bounded(4)]));
        const quint32 action = random.bounded(3);
        if (action == 0) {
            QByteArray piece(size, Qt::Uninitialized);
            for (char &byte : piece)
                byte = char(++next == '\n' ? ++next : next);
            // A line end now and then, so that finding one can fail.
            if (random.bounded(8) == 0)
                piece[random.bounded(size)] = '\n';
            queue.append(piece.constData(), piece.size());
            expected += piece;
        } else if (action == 1) {
            const qint64 taken = queue.take(out.data(), qMin(size, out.size()));
            QCOMPARE(taken, qMin<qint64>(qMin(size, out.size()), expected.size()));
            QCOMPARE(out.left(int(taken)), expected.left(int(taken)));
            expected.remove(0, int(taken));
        } else {
            QCOMPARE(queue.consume(size), qMin<qint64>(size, expected.size()));
            expected.remove(0, size);
        }
        QCOMPARE(queue.size(), qint64(expected.size()));
        QCOMPARE(queue.contains('\n'), expected.contains('\n'));
        if (!queue.isEmpty())
            QCOMPARE(QByteArray(queue.front(), int(queue.frontSize())), expected.left(int(queue.frontSize())));
    }
}

void RateControlTest::uploadLimitHeld()
{
    const int limit = 100 * 1024;
    RateController::instance()->setUploadLimit(limit);
    Link link;
    QVERIFY(link.open());

    const QByteArray data(400 * 1024, 'u');
    QCOMPARE(link.client->write(data), qint64(data.size()));
    QCOMPARE(link.client->bytesToWrite(), qint64(data.size()));

    qint64 arrived = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        QTest::qWait(20);
        arrived += link.drainPeer();
    }
    // A first tick may grant up to one second's worth; allow a second more.
    QVERIFY2(arrived > 10 * 1024 && arrived < (2 * limit + clock.elapsed() * limit / 1000) * 11 / 10,
        qPrintable(QString::number(arrived)));

    // Lifting the limit lets the rest through.
    RateController::instance()->setUploadLimit(0);
    QTRY_VERIFY_WITH_TIMEOUT((arrived += link.drainPeer()) == data.size(), 10000);
    QCOMPARE(link.client->bytesToWrite(), qint64(0));
}

void RateControlTest::downloadLimitHeld()
{
    const int limit = 100 * 1024;
    RateController::instance()->setDownloadLimit(limit);
    Link link;
    QVERIFY(link.open());

    const int total = 1024 * 1024;
    link.peer->write(QByteArray(total, 'd'));
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    const qint64 early = link.received;
    QVERIFY2(early > 10 * 1024 && early < (2 * limit + clock.elapsed() * limit / 1000) * 11 / 10,
        qPrintable(QString::number(early)));

    RateController::instance()->setDownloadLimit(-1);
    QTRY_COMPARE_WITH_TIMEOUT(link.received, qint64(total), 10000);
}

void RateControlTest::sharedFairly_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download") << true;
    QTest::newRow("upload") << false;
}

void RateControlTest::sharedFairly()
{
    // Every socket has more to move than the limit allows, so each tick's
    // budget is all there is to share.
    QFETCH(bool, download);
    const int limit = 192 * 1024;
    RateController::instance()->setDownloadLimit(download ? limit : 0);
    RateController::instance()->setUploadLimit(download ? 0 : limit);
    Link links[3];
    for (Link &link : links)
        QVERIFY(link.open());
    for (Link &link : links) {
        if (download)
            link.peer->write(QByteArray(2 * limit, 'd'));
        else
            link.client->write(QByteArray(2 * limit, 'u'));
    }

    qint64 moved[3] = {};
    auto count = [&] {
        for (int i = 0; i < 3; ++i)
            moved[i] = download ? links[i].received : moved[i] + links[i].drainPeer();
    };
    // Counted once every socket has had its bytes for a while: a tick that
    // found one socket alone with data rightly gave it everything.
    QTest::qWait(200);
    count();
    const qint64 before[3] = { moved[0], moved[1], moved[2] };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        QTest::qWait(20);
        count();
    }
    for (int i = 0; i < 3; ++i)
        moved[i] -= before[i];
    const qint64 share = (moved[0] + moved[1] + moved[2]) / 3;
    QVERIFY(share > limit / 4);
    for (qint64 one : moved)
        QVERIFY2(qAbs(one - share) < share / 4,
            qPrintable(QStringLiteral("%1 %2 %3").arg(moved[0]).arg(moved[1]).arg(moved[2])));
}

void RateControlTest::tinyLimitsStillMove_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("sockets");

    // A 50 ms tick grants one byte at 20 B/s: less than one for each socket.
    QTest::newRow("download, a byte a tick for two") << true << 20 << 2;
    QTest::newRow("upload, a byte a tick for two") << false << 20 << 2;
    // At 10 B/s a tick grants half a byte; the other direction is free.
    QTest::newRow("download, half a byte a tick") << true << 10 << 1;
    QTest::newRow("upload, half a byte a tick") << false << 10 << 1;
}

void RateControlTest::tinyLimitsStillMove()
{
    QFETCH(bool, download);
    QFETCH(int, limit);
    QFETCH(int, sockets);
    RateController::instance()->setDownloadLimit(download ? limit : 0);
    RateController::instance()->setUploadLimit(download ? 0 : limit);
    const int each = 5;
    Link links[2];
    for (int i = 0; i < sockets; ++i) {
        QVERIFY(links[i].open());
        if (download)
            links[i].peer->write(QByteArray(each, 'd'));
        else
            links[i].client->write(QByteArray(each, 'u'));
    }

    // Twice the time the limit needs.
    qint64 arrived[2] = {};
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    while (!done && clock.elapsed() < 2000 * each * sockets / limit + 1000) {
        QTest::qWait(20);
        done = true;
        for (int i = 0; i < sockets; ++i) {
            arrived[i] = download ? links[i].received : arrived[i] + links[i].drainPeer();
            done = done && arrived[i] == each;
        }
    }
    QVERIFY2(done, qPrintable(QStringLiteral("%1 %2").arg(arrived[0]).arg(arrived[1])));
}

void RateControlTest::everySecondHoldsTheLimit_data()
{
    QTest::addColumn<QList<int>>("gaps"); // ms between ticks, repeated to 10 s
    QTest::addColumn<double>("leastRate"); // of the limit, over the 10 s

    // Ticks come a little late, as a busy thread lets them: the limit's
    // full rate still passes.
    QTest::newRow("steady") << QList<int> { 50, 53, 51, 57, 50, 52 } << 0.99;
    // The window's thread was busy, as while a download is added: the
    // late tick's wait must not come on top of the second that follows,
    // and what it earned follows as room frees.
    QTest::newRow("a tick 480 ms late") << QList<int> { 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 480 } << 0.95;
    QTest::newRow("ticks late now and then") << QList<int> { 50, 120, 60, 200, 50, 90, 300, 50 } << 0.95;
    // No tick earns more than a second's worth.
    QTest::newRow("a tick 1.5 s late") << (QList<int> { 1500 } + QVector<int>(40, 50).toList()) << 0.8;
}

void RateControlTest::everySecondHoldsTheLimit()
{
    // The controller's own reckoning, tick by tick on a clock the test
    // moves, each tick taking all it is offered.
    QFETCH(QList<int>, gaps);
    QFETCH(double, leastRate);
    const int limit = 1000 * 1024;
    const qint64 ms = 1000000;
    RateAllowance allowance(RateController::TickMs * ms);
    QVector<QPair<qint64, qint64>> ticks; // when, and what it moved
    qint64 now = 0;
    qint64 last = -1;
    for (int i = 0; now < 10000 * ms; ++i) {
        const qint64 elapsed = last < 0 ? RateController::TickMs * ms : qMin(now - last, 1000 * ms);
        const qint64 moved = allowance.Offer(limit, now, elapsed);
        allowance.Took(moved);
        ticks.append({ now, moved });
        last = now;
        now += gaps.at(i % gaps.size()) * ms;
    }

    qint64 total = 0;
    for (int i = 0; i < ticks.size(); ++i) {
        total += ticks.at(i).second;
        qint64 second = 0;
        for (int j = i; j < ticks.size() && ticks.at(j).first < ticks.at(i).first + 1000 * ms; ++j)
            second += ticks.at(j).second;
        QVERIFY2(second <= limit * 105 / 100,
            qPrintable(QStringLiteral("%1 bytes in the second from %2 ms").arg(second).arg(ticks.at(i).first / ms)));
    }
    QVERIFY2(total >= leastRate * limit * ticks.last().first / (1000 * ms), qPrintable(QString::number(total)));
}

void RateControlTest::unchangedLimitKeepsTheBudget()
{
    // Setting the limit it already has, as a settings page may do on every
    // refresh, must not cost the transfer any of its allowance.
    const int limit = 256 * 1024;
    RateController::instance()->setDownloadLimit(limit);
    Link link;
    QVERIFY(link.open());
    link.peer->write(QByteArray(4 * limit, 'd'));
    QTest::qWait(300);

    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [limit] { RateController::instance()->setDownloadLimit(limit); });
    again.start(5);
    QElapsedTimer clock;
    clock.start();
    const qint64 got = ReceivedDuring(link, 1000);
    QVERIFY2(got > limit * clock.elapsed() / 1000 / 2, qPrintable(QString::number(got)));
}

void RateControlTest::firstTickAfterIdleGrantsOneTick_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download") << true;
    QTest::newRow("upload") << false;
}

void RateControlTest::firstTickAfterIdleGrantsOneTick()
{
    // A second with nothing to move is no credit: the bytes that come then
    // start at the limit, not with a second's worth at once.
    QFETCH(bool, download);
    const int limit = 200 * 1024;
    RateController::instance()->setDownloadLimit(download ? limit : 0);
    RateController::instance()->setUploadLimit(download ? 0 : limit);
    Link link;
    QVERIFY(link.open());
    QTest::qWait(1100);

    QElapsedTimer clock;
    clock.start();
    if (download)
        link.peer->write(QByteArray(4 * limit, 'd'));
    else
        link.client->write(QByteArray(4 * limit, 'u'));
    qint64 arrived = 0;
    while (clock.elapsed() < 200) {
        QTest::qWait(10);
        arrived = download ? link.received : arrived + link.drainPeer();
    }
    const qint64 allowed = limit * (clock.elapsed() + RateController::TickMs) / 1000;
    QVERIFY2(arrived <= allowed * 11 / 10, qPrintable(QStringLiteral("%1 of %2").arg(arrived).arg(allowed)));
}

void RateControlTest::lowerLimitTakesEffectAtOnce_data()
{
    QTest::addColumn<int>("higher");
    QTest::addColumn<bool>("idleFirst");

    // The inner socket holds megabytes it was allowed to buffer at the old
    // limit; none of it may pass at once.
    QTest::newRow("inner socket full") << 2 * 1024 * 1024 << false;
    // After a second with nothing to move, the time that passed under the
    // old limit grants nothing under the new one.
    QTest::newRow("after an idle second") << 16 * 1024 << true;
}

void RateControlTest::lowerLimitTakesEffectAtOnce()
{
    QFETCH(int, higher);
    QFETCH(bool, idleFirst);
    const int after = 8 * 1024;
    RateController::instance()->setDownloadLimit(higher);
    Link link;
    QVERIFY(link.open());
    if (idleFirst) {
        QTest::qWait(1100);
    } else {
        link.peer->write(QByteArray(16 * 1024 * 1024, 'd'));
        QTRY_VERIFY_WITH_TIMEOUT(link.client->innerSocket().bytesAvailable() >= 1024 * 1024, 10000);
    }

    const qint64 before = link.received;
    QElapsedTimer clock;
    clock.start();
    RateController::instance()->setDownloadLimit(after);
    if (idleFirst)
        link.peer->write(QByteArray(16 * 1024, 'd'));
    QTest::qWait(400);
    const qint64 got = link.received - before;
    QVERIFY2(got <= after * (clock.elapsed() + 250) / 1000, qPrintable(QString::number(got)));
}

void RateControlTest::readBufferFollowsLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("bufferSize");

    QTest::newRow("small") << 1000 << qint64(4000);
    QTest::newRow("one megabyte") << 1024 * 1024 << qint64(4 * 1024 * 1024);
    QTest::newRow("capped") << 3 * 1024 * 1024 << RateController::MaxReadBuffer;
    QTest::newRow("largest") << std::numeric_limits<int>::max() << RateController::MaxReadBuffer;
    QTest::newRow("no limit") << 0 << RateController::PassThroughReadBuffer;
    QTest::newRow("negative") << -7 << RateController::PassThroughReadBuffer;
}

void RateControlTest::readBufferFollowsLimit()
{
    QFETCH(int, limit);
    QFETCH(qint64, bufferSize);

    Link link;
    QVERIFY(link.open());
    RateController::instance()->setDownloadLimit(limit);
    QTRY_COMPARE(link.client->innerSocket().readBufferSize(), bufferSize);

    // Registering applies the same size; leaving makes the buffer unlimited.
    Link second;
    QVERIFY(second.open());
    QTRY_COMPARE(second.client->innerSocket().readBufferSize(), bufferSize);
    RateController::instance()->removeSocket(second.client);
    QTRY_COMPARE(second.client->innerSocket().readBufferSize(), qint64(0));
}

void RateControlTest::noLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
    QTest::newRow("largest") << std::numeric_limits<int>::max();
}

void RateControlTest::noLimit()
{
    QFETCH(int, limit);
    RateController::instance()->setDownloadLimit(limit);
    RateController::instance()->setUploadLimit(limit);
    Link link;
    QVERIFY(link.open());

    const int total = 6 * 1024 * 1024;
    link.peer->write(QByteArray(total, 'p'));
    link.client->write(QByteArray(total, 'c'));
    qint64 arrived = 0;
    QTRY_VERIFY_WITH_TIMEOUT((arrived += link.drainPeer()) == total && link.received == total, 15000);

    // Nothing left to move: the controller stops ticking.
    QTRY_VERIFY(!Tick()->isActive());
    QTest::qWait(3 * RateController::TickMs);
    QVERIFY(!Tick()->isActive());
}

void RateControlTest::noLimitPassesBytesAsTheyArrive_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download") << true;
    QTest::newRow("upload") << false;
}

void RateControlTest::noLimitPassesBytesAsTheyArrive()
{
    // With no limit in a direction the controller must add no pace of its
    // own, even while the other direction is limited.
    QFETCH(bool, download);
    RateController::instance()->setDownloadLimit(download ? 0 : 64 * 1024);
    RateController::instance()->setUploadLimit(download ? 64 * 1024 : 0);
    Link link;
    QVERIFY(link.open());
    QTRY_VERIFY(!Tick()->isActive());
    TickCounter counter;

    const QByteArray data("arrives");
    if (download) {
        // The bytes reach the user in the same turn that they reach the
        // inner socket, before any tick.
        int ticksAtArrival = -1;
        QObject::connect(link.client, &QIODevice::readyRead, &link.server, [&] {
            if (ticksAtArrival < 0 && link.received > 0)
                ticksAtArrival = counter.ticks;
        });
        link.peer->write(data);
        QTRY_COMPARE(link.received, qint64(data.size()));
        QCOMPARE(ticksAtArrival, 0);
    } else {
        // Handed to the network at once.
        link.client->write(data);
        QCOMPARE(link.client->innerSocket().bytesToWrite(), qint64(data.size()));
        qint64 arrived = 0;
        QTRY_COMPARE(arrived += link.drainPeer(), qint64(data.size()));
    }
}

void RateControlTest::noLimitKeepsOrderToTheEnd()
{
    // Without a limit the reader takes bytes from the inner socket and
    // past it from the network: in order, and the peer's close still ends
    // the connection once all is read.
    RateController::instance()->setDownloadLimit(0);
    Link link;
    QVERIFY(link.open());
    QSignalSpy closed(link.client, &QAbstractSocket::disconnected);
    QObject::disconnect(link.reader);
    QByteArray read;
    QObject::connect(link.client, &QIODevice::readyRead, link.client, [&] {
        // Small reads, fewer than the inner socket holds.
        char piece[7777];
        for (qint64 got; (got = link.client->read(piece, sizeof piece)) > 0;)
            read.append(piece, int(got));
    });

    QByteArray sent(3 * 1024 * 1024 + 13, Qt::Uninitialized);
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 251);
    link.peer->write(sent);
    link.peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 15000);
    read += link.client->readAll();
    QCOMPARE(read.size(), sent.size());
    QVERIFY(read == sent);
}

void RateControlTest::uploadWaitsForSlowPeer()
{
    // The peer reads nothing for a while, so the network stack and the inner
    // socket fill up and ticks can move nothing; once it reads again, the
    // rest must follow without another write by the socket's user.
    RateController::instance()->setUploadLimit(0);
    Link link;
    QVERIFY(link.open());
    link.peer->setReadBufferSize(64 * 1024);
    const int total = 32 * 1024 * 1024;
    link.client->write(QByteArray(total, 's'));
    QTest::qWait(1500);
    QVERIFY(link.client->bytesToWrite() > 0);

    link.peer->setReadBufferSize(0);
    qint64 arrived = 0;
    QTRY_VERIFY_WITH_TIMEOUT((arrived += link.drainPeer()) == total, 15000);
    QCOMPARE(link.client->bytesToWrite(), qint64(0));
}

void RateControlTest::limitChangesLeaveNothingWaiting_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("limit lifted") << 8 * 1024 << 0;
    QTest::newRow("limit set") << 0 << 1024 * 1024;
}

void RateControlTest::limitChangesLeaveNothingWaiting()
{
    // The download limit changes while transfers run (the window sets the
    // smallest that applies to what runs). Bytes that wait when it changes,
    // with nothing more coming from the peer, must still reach the reader.
    QFETCH(int, before);
    QFETCH(int, after);
    RateController *controller = RateController::instance();
    controller->setDownloadLimit(before);
    Link link;
    QVERIFY(link.open());
    // Less than the smaller read buffer holds: it all leaves the network
    // stack, so no later arrival there can make up for a lost notice.
    const int total = 24 * 1024;
    // Nothing is read while the bytes arrive: they wait in the inner socket.
    QObject::disconnect(link.reader);
    link.peer->write(QByteArray(total, 'd'));
    QTRY_VERIFY_WITH_TIMEOUT(link.client->innerSocket().bytesAvailable() >= total / 2, 10000);
    // Without a limit the controller has nothing more to do: the next tick
    // only comes if the change asks for it.
    if (before <= 0)
        QTRY_VERIFY(!Tick()->isActive());
    link.reader = QObject::connect(
        link.client, &QIODevice::readyRead, link.client, [&link] { link.received += link.client->readAll().size(); });
    controller->setDownloadLimit(after);
    QTRY_COMPARE_WITH_TIMEOUT(link.received, qint64(total), 10000);
}

void RateControlTest::drainAfterPeerCloses()
{
    RateController::instance()->setDownloadLimit(8 * 1024);
    Link link;
    QVERIFY(link.open());
    QSignalSpy closed(link.client, &QAbstractSocket::disconnected);

    const int total = 30000;
    link.peer->write(QByteArray(total, 'x'));
    link.peer->disconnectFromHost();
    QVERIFY(closed.wait(5000) || closed.count() == 1);

    // Whatever the inner socket still held is handed over regardless of
    // the limit.
    QVERIFY(link.received < total);
    QCOMPARE(link.received + link.client->bytesAvailable(), qint64(total));
    QCOMPARE(link.client->readAll().size() + link.received, qint64(total));
}

void RateControlTest::socketDeletedWhileRegistered()
{
    RateController::instance()->setUploadLimit(10 * 1024);
    std::unique_ptr<Link> link(new Link);
    QVERIFY(link->open());
    link->client->write(QByteArray(100 * 1024, 'w'));
    QVERIFY(Tick()->isActive());

    delete link->client;
    link->client = nullptr;
    QTest::qWait(4 * RateController::TickMs);

    // The controller keeps serving the sockets that remain.
    Link other;
    QVERIFY(other.open());
    other.peer->write("still working");
    QTRY_COMPARE(other.received, qint64(13));
}

void RateControlTest::socketDeletedByItsReader()
{
    Link doomed;
    Link other;
    QVERIFY(doomed.open());
    QVERIFY(other.open());
    // The reader drops its socket as soon as metered data reaches it, in
    // the middle of a controller tick that still has another socket to serve.
    QObject::disconnect(doomed.reader);
    QObject::connect(doomed.client, &QIODevice::readyRead, doomed.client, [&doomed] {
        if (doomed.client->bytesAvailable() > 0) {
            delete doomed.client;
            doomed.client = nullptr;
        }
    });
    doomed.peer->write(QByteArray(64 * 1024, 'a'));
    other.peer->write(QByteArray(64 * 1024, 'b'));
    QTRY_VERIFY(!doomed.client);
    QTRY_COMPARE(other.received, qint64(64 * 1024));
}

QTEST_GUILESS_MAIN(RateControlTest)
#include "tst_ratecontrol.moc"
