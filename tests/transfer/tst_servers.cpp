// The file-server list: the login answer's server block, the choice of a
// server, and the free-space query against a loopback listener.
#include "core/HostCrypto.h"
#include "support/SilentPort.h"
#include "support/TestDataFolder.h"
#include "transfer/Servers.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {
const qint64 OneTiB = Q_INT64_C(1099511627776);

// A file server's free-space side on its own thread, since the query blocks
// the thread that asks. It answers every query with the same reply, or stays
// silent when the reply is empty.
class SpaceListener : public QThread
{
public:
    explicit SpaceListener(const QByteArray &reply)
        : m_reply(reply)
    {
        start();
        m_ready.acquire();
    }
    ~SpaceListener() override
    {
        m_stop = true;
        wait();
    }

    quint16 port() const { return m_port; }
    int queries() const { return m_queries; }
    QByteArray lastRequest() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lastRequest;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            while (request.size() < 11 && socket->waitForReadyRead(500))
                request += socket->readAll();
            socket->waitForReadyRead(20);
            request += socket->readAll();
            {
                QMutexLocker locker(&m_mutex);
                m_lastRequest = request;
            }
            ++m_queries;
            if (!m_reply.isEmpty()) {
                socket->write(m_reply);
                socket->waitForBytesWritten(500);
            }
            while (!m_stop && socket->state() == QAbstractSocket::ConnectedState)
                socket->waitForDisconnected(20);
        }
    }

private:
    const QByteArray m_reply;
    QSemaphore m_ready;
    std::atomic<bool> m_stop { false };
    std::atomic<quint16> m_port { 0 };
    std::atomic<int> m_queries { 0 };
    mutable QMutex m_mutex;
    QByteArray m_lastRequest;
};

struct Record
{
    qint32 id;
    QByteArray address;
    QByteArray spaceQuery;
    bool upload;
    bool download;
    qint32 uploadLimit;
    qint32 downloadLimit;
    qint64 freeSpace;
};

QByteArray Block(const QList<Record> &records)
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_0);
    out << qint8(1);
    for (const Record &r : records)
        out << r.id << r.address << r.spaceQuery << r.upload << r.download << r.uploadLimit << r.downloadLimit
            << r.freeSpace;
    return block;
}

Record UploadServer(qint32 id, qint64 freeSpace)
{
    return { id, HostCrypto::Encrypt("127.0.0.1:1,2"), HostCrypto::Encrypt("s=1"), true, true, 0, 0, freeSpace };
}
} // namespace

class ServersTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unserialize();
    void unserializeDropsTruncatedRecord_data();
    void unserializeDropsTruncatedRecord();
    void serverById();
    void randomServerNeedsUploadAndMoreSpace();
    void randomServerReachesEveryQualifyingServer();
    void freeSpaceReply_data();
    void freeSpaceReply();
    void freeSpaceUnreachableOrDisabled();
    void freeSpaceCheckedAtMostEvery300Seconds();

private:
    void OverdueCheck();

    std::unique_ptr<TestDataFolder> folder;
    Servers *list = Servers::instance();
};

void ServersTest::init()
{
    folder = std::make_unique<TestDataFolder>();
    list->servers.clear();
    list->lastSpaceCheck = QDateTime::currentDateTime();
    list->spaceQueryTimeout = 300;
}

void ServersTest::cleanup()
{
    folder.reset();
}

void ServersTest::OverdueCheck()
{
    list->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-301);
}

void ServersTest::unserialize()
{
    list->Unserialize(Block({ { 7, "addr", "query", true, false, 100, -1, 5000 },
        { 9, QByteArray(), QByteArray(), false, true, 0, 250, Q_INT64_C(1) << 40 } }));
    QCOMPARE(list->servers.size(), 2);
    const Server &first = list->servers.at(0);
    QCOMPARE(first.id, 7);
    QCOMPARE(first.address, QByteArray("addr"));
    QCOMPARE(first.spaceQuery, QByteArray("query"));
    QVERIFY(first.uploadEnabled && !first.downloadEnabled);
    QCOMPARE(first.uploadLimit, 100);
    QCOMPARE(first.downloadLimit, -1);
    QCOMPARE(first.freeSpace, qint64(5000));
    const Server &second = list->servers.at(1);
    QCOMPARE(second.id, 9);
    QVERIFY(!second.uploadEnabled && second.downloadEnabled);
    QCOMPARE(second.downloadLimit, 250);
    QCOMPARE(second.freeSpace, Q_INT64_C(1) << 40);

    // A new answer replaces the list; the leading byte alone empties it.
    list->Unserialize(Block({}));
    QVERIFY(list->servers.isEmpty());
}

void ServersTest::unserializeDropsTruncatedRecord_data()
{
    QTest::addColumn<int>("cut");
    QTest::newRow("in the id") << 2;
    QTest::newRow("in the free space") << 7;
    QTest::newRow("last byte missing") << 1;
}

void ServersTest::unserializeDropsTruncatedRecord()
{
    QFETCH(int, cut);
    QByteArray block = Block({ UploadServer(1, 10), UploadServer(2, 20) });
    block.chop(cut);
    list->Unserialize(block);
    QCOMPARE(list->servers.size(), 1);
    QCOMPARE(list->servers.at(0).id, 1);
}

void ServersTest::serverById()
{
    QCOMPARE(list->GetServerById(1).id, 0);
    list->Unserialize(Block({ UploadServer(3, 10), UploadServer(5, 20), UploadServer(5, 30) }));
    QCOMPARE(list->GetServerById(5).freeSpace, qint64(20));
    QCOMPARE(list->GetServerById(3).id, 3);
    const Server unknown = list->GetServerById(4);
    QCOMPARE(unknown.id, 0);
    QVERIFY(unknown.address.isEmpty());
}

void ServersTest::randomServerNeedsUploadAndMoreSpace()
{
    QCOMPARE(list->GetRandomServer(0).id, 0);

    Record noUpload = UploadServer(1, 1000);
    noUpload.upload = false;
    list->Unserialize(Block({ noUpload, UploadServer(2, 500), UploadServer(3, 1000), UploadServer(4, 100) }));
    for (int i = 0; i < 50; ++i)
        QCOMPARE(list->GetRandomServer(500).id, 3);
    QCOMPARE(list->GetRandomServer(1000).id, 0);

    list->Unserialize(Block({ noUpload }));
    QCOMPARE(list->GetRandomServer(1).id, 0);
}

void ServersTest::randomServerReachesEveryQualifyingServer()
{
    list->Unserialize(Block({ UploadServer(1, 100), UploadServer(2, 10), UploadServer(3, 100) }));
    QSet<int> chosen;
    for (int i = 0; i < 200 && chosen.size() < 2; ++i)
        chosen.insert(list->GetRandomServer(50).id);
    QCOMPARE(chosen, QSet<int>({ 1, 3 }));
}

void ServersTest::freeSpaceReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("freeSpace");

    QTest::newRow("number") << QByteArray("12345") << qint64(12345);
    QTest::newRow("large") << QByteArray("9000000000000") << Q_INT64_C(9000000000000);
    QTest::newRow("not a number") << QByteArray("full") << OneTiB;
    QTest::newRow("silent") << QByteArray() << qint64(777);
}

void ServersTest::freeSpaceReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, freeSpace);

    SpaceListener listener(reply);
    folder->settings()->setValue("Connection/FSPort", listener.port());
    Record record = UploadServer(1, 777);
    record.address = HostCrypto::Encrypt(QByteArray("127.0.0.1:1,2\0junk", 18));
    record.spaceQuery = HostCrypto::Encrypt(QByteArray("id=1&k=2\0junk", 13));
    list->Unserialize(Block({ record }));
    OverdueCheck();

    list->checkFreeSpace();
    QCOMPARE(list->servers.at(0).freeSpace, freeSpace);
    QCOMPARE(listener.queries(), 1);
    QCOMPARE(listener.lastRequest(), QByteArray("GET /space?id=1&k=2"));
}

void ServersTest::freeSpaceUnreachableOrDisabled()
{
    SpaceListener listener("4242");
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    Record disabled = UploadServer(2, 55);
    disabled.upload = false;
    list->Unserialize(Block({ UploadServer(1, 66), disabled }));

    folder->settings()->setValue("Connection/FSPort", refusedPort);
    OverdueCheck();
    list->checkFreeSpace();
    QCOMPARE(list->servers.at(0).freeSpace, qint64(66));

    // A connection that never comes is given up after the time-out.
    SilentPort silent;
    folder->settings()->setValue("Connection/FSPort", silent.port());
    OverdueCheck();
    QElapsedTimer elapsed;
    elapsed.start();
    list->checkFreeSpace();
    QVERIFY(elapsed.elapsed() >= list->spaceQueryTimeout - 10);
    QVERIFY(elapsed.elapsed() < 5000);
    QCOMPARE(list->servers.at(0).freeSpace, qint64(66));

    folder->settings()->setValue("Connection/FSPort", listener.port());
    OverdueCheck();
    list->checkFreeSpace();
    QCOMPARE(list->servers.at(0).freeSpace, qint64(4242));
    QCOMPARE(list->servers.at(1).freeSpace, qint64(55));
    QCOMPARE(listener.queries(), 1);
}

void ServersTest::freeSpaceCheckedAtMostEvery300Seconds()
{
    SpaceListener listener("100");
    folder->settings()->setValue("Connection/FSPort", listener.port());
    list->Unserialize(Block({ UploadServer(1, 1) }));

    list->checkFreeSpace();
    QCOMPARE(listener.queries(), 0);
    list->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-300);
    list->checkFreeSpace();
    QCOMPARE(listener.queries(), 0);

    OverdueCheck();
    list->checkFreeSpace();
    list->checkFreeSpace();
    QCOMPARE(listener.queries(), 1);
    QCOMPARE(list->servers.at(0).freeSpace, qint64(100));
}

QTEST_MAIN(ServersTest)
#include "tst_servers.moc"
