// Rate-controlled sockets over loopback: limits, limit changes, no limit,
// draining after the peer closes, and sockets deleted while registered.
#include "support/ProgramState.h"
#include "transfer/RateController.h"
#include "transfer/RcTcpSocket.h"

#include <QElapsedTimer>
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
} // namespace

class RateControlTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void uploadLimitHeld();
    void downloadLimitHeld();
    void readBufferFollowsLimit_data();
    void readBufferFollowsLimit();
    void noLimit_data();
    void noLimit();
    void uploadWaitsForSlowPeer();
    void drainAfterPeerCloses();
    void socketDeletedWhileRegistered();
    void socketDeletedByItsReader();
};

void RateControlTest::init()
{
    ResetProgramState();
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

void RateControlTest::readBufferFollowsLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("bufferSize");

    QTest::newRow("small") << 1000 << qint64(4000);
    QTest::newRow("one megabyte") << 1024 * 1024 << qint64(4 * 1024 * 1024);
    QTest::newRow("capped") << 3 * 1024 * 1024 << RateController::MaxReadBuffer;
    QTest::newRow("largest") << std::numeric_limits<int>::max() << RateController::MaxReadBuffer;
    QTest::newRow("no limit") << 0 << RateController::MaxReadBuffer;
    QTest::newRow("negative") << -7 << RateController::MaxReadBuffer;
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
