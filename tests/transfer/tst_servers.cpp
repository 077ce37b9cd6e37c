// The file-server list: the login answer's server block, the choice of a
// server, and the free-space query against the stand-in file server.
#include "core/HostCrypto.h"
#include "standin/StandinFileServer.h"
#include "standin/StandinLoginService.h"
#include "support/ClosedPort.h"
#include "support/ProgramState.h"
#include "support/SilentPort.h"
#include "support/TestDataFolder.h"
#include "transfer/Servers.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
// 2^40 bytes. freeSpaceReply expects a server to hold this free space when its reply is not a
// number.
const qint64 OneTiB = Q_INT64_C(1099511627776);

using Record = StandinLoginService::FileServer;

// Builds the raw server block of a login answer from records. Each test hands Unserialize the
// bytes the login service would send, not a ready list.
QByteArray Block(const QList<Record> &records)
{
    return StandinLoginService::ServerBlock(records);
}

// The record's upload and download flags keep their defaults, which the unserialize test reads
// back as enabled. Address and query are short texts that pass the free-space check's refusal
// rules.
Record UploadServer(qint32 id, qint64 freeSpace)
{
    Record record;
    record.id = id;
    // The free-space query reaches the server through Connection/FSPort or a working port set for
    // this exact address text. freeSpaceUnreachableOrDisabled and
    // freeSpaceAsksOnTheServersWorkingPort steer it that way.
    record.address = QStringLiteral("127.0.0.1:1,2");
    record.spaceQuery = QStringLiteral("s=1");
    record.freeSpace = freeSpace;
    return record;
}

// The query blocks the thread that asks, as it does in the program, so it is
// asked from a worker while the stand-in answers from this thread's loop.
bool CheckFreeSpace()
{
    // The worker's lambda makes the blocking call, and the unique_ptr deletes the QThread when
    // this function returns.
    std::unique_ptr<QThread> worker(QThread::create([] { Servers::instance()->checkFreeSpace(); }));
    worker->start();
    // qWaitFor keeps this thread's event loop running, so the file server, which lives on this
    // thread, can accept and answer while the worker blocks. The worker gets up to 20 s;
    // wait(1000) then joins it before the QThread is deleted.
    return QTest::qWaitFor([&] { return worker->isFinished(); }, 20000) && worker->wait(1000);
}
} // namespace

class ServersTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. Each test starts from a fresh data folder, a reset Servers
    // state and a newly listening file server.
    void init();
    void cleanup();

    void unserialize();
    void unserializeDropsTruncatedRecord_data();
    void unserializeDropsTruncatedRecord();
    void unserializeCutsAnOverlongList();
    void serverById();
    void randomServerNeedsUploadAndMoreSpace();
    void randomServerReachesEveryQualifyingServer();
    void freeSpaceReply_data();
    void freeSpaceReply();
    void freeSpaceUnreachableOrDisabled();
    void freeSpaceCheckedAtMostEvery300Seconds();
    void freeSpaceRefusesWhatIsNoPlainQuery_data();
    void freeSpaceRefusesWhatIsNoPlainQuery();
    void freeSpaceRoundHasOneDeadline();
    void freeSpaceRoundAsksAFewAtOnce_data();
    void freeSpaceRoundAsksAFewAtOnce();
    void freeSpaceAsksOnTheServersWorkingPort();

private:
    void OverdueCheck();

    std::unique_ptr<TestDataFolder> folder;
    std::unique_ptr<StandinFileServer> fileServer;
    Servers *list = Servers::instance();
};

void ServersTest::init()
{
    folder = std::make_unique<TestDataFolder>();
    ResetProgramState();
    // 300 ms keeps rounds against servers that never answer short. Tests that need answers raise
    // this value themselves.
    folder->settings()->setValue("Connection/SpaceQueryTimeout", 300);
    fileServer = std::make_unique<StandinFileServer>();
    // Listen() returns a port chosen when the test runs. Connection/FSPort points at it, so the
    // free-space query reaches this server.
    folder->settings()->setValue("Connection/FSPort", fileServer->Listen());
}

void ServersTest::cleanup()
{
    // The file server goes first, while the settings it was given still exist.
    fileServer.reset();
    folder.reset();
}

void ServersTest::OverdueCheck()
{
    // One second past the limit: freeSpaceCheckedAtMostEvery300Seconds shows that a check exactly
    // 300 s old does not yet start a round.
    list->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-301);
}

void ServersTest::unserialize()
{
    Record first = UploadServer(7, 5000);
    first.address = "addr";
    first.spaceQuery = "query";
    first.downloadEnabled = false;
    first.uploadLimit = 100;
    // -1 must come through unchanged, as 124 checks. No range is enforced on the limits.
    first.downloadLimit = -1;
    // Free space of 2^40 checks that the 64-bit field survives the block unchanged.
    Record second = UploadServer(9, Q_INT64_C(1) << 40);
    second.uploadEnabled = false;
    second.downloadLimit = 250;
    list->Unserialize(Block({ first, second }));
    QCOMPARE(list->servers.size(), 2);
    // A reference into list->servers. It stays valid only until the next Unserialize replaces the
    // list.
    const Server &one = list->servers.at(0);
    QCOMPARE(one.id, 7);
    // Both texts stay enciphered until they are used.
    QCOMPARE(HostCrypto::Decrypt(one.address), QByteArray("addr"));
    QCOMPARE(HostCrypto::Decrypt(one.spaceQuery), QByteArray("query"));
    QVERIFY(one.uploadEnabled && !one.downloadEnabled);
    QCOMPARE(one.uploadLimit, 100);
    QCOMPARE(one.downloadLimit, -1);
    QCOMPARE(one.freeSpace, qint64(5000));
    const Server &two = list->servers.at(1);
    QCOMPARE(two.id, 9);
    QVERIFY(!two.uploadEnabled && two.downloadEnabled);
    QCOMPARE(two.downloadLimit, 250);
    QCOMPARE(two.freeSpace, Q_INT64_C(1) << 40);

    // A new answer replaces the list; the leading byte alone empties it.
    list->Unserialize(Block({}));
    QVERIFY(list->servers.isEmpty());
}

void ServersTest::unserializeDropsTruncatedRecord_data()
{
    // The number of bytes chopped off the end of a two-record block. Any cut that falls inside the
    // second record drops that record whole and keeps the first. For example, a cut of 1 leaves
    // only server 1.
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

void ServersTest::unserializeCutsAnOverlongList()
{
    // The cap comes from settings at the time Unserialize runs. Eight records against a cap of 5
    // must keep ids 1 to 5 in order.
    folder->settings()->setValue("Connection/MaxFileServers", 5);
    QList<Record> records;
    for (int id = 1; id <= 8; ++id)
        records << UploadServer(id, id);
    // The warning must match this text exactly, count included.
    QTest::ignoreMessage(QtWarningMsg, "The login answer names 8 file servers; only the first 5 are used");
    list->Unserialize(Block(records));
    QCOMPARE(list->servers.size(), 5);
    QCOMPARE(list->servers.last().id, 5);
}

void ServersTest::serverById()
{
    // An empty list gives a default Server, whose id is 0.
    QCOMPARE(list->GetServerById(1).id, 0);
    list->Unserialize(Block({ UploadServer(3, 10), UploadServer(5, 20), UploadServer(5, 30) }));
    // Two records share id 5. The first one found wins, with free space 20, not the later 30.
    QCOMPARE(list->GetServerById(5).freeSpace, qint64(20));
    QCOMPARE(list->GetServerById(3).id, 3);
    // An id the list does not hold gives its first server.
    QCOMPARE(list->GetServerById(4).id, 3);
    QCOMPARE(list->GetServerById(0).id, 3);
}

void ServersTest::randomServerNeedsUploadAndMoreSpace()
{
    // With no servers, GetRandomServer gives a default Server with id 0, whatever space is needed.
    QCOMPARE(list->GetRandomServer(0).id, 0);

    Record noUpload = UploadServer(1, 1000);
    noUpload.uploadEnabled = false;
    // A server qualifies only with upload enabled and free space strictly greater than the need.
    // For a need of 500: server 1 is off, server 2 has exactly 500, server 4 has 100. That leaves
    // only server 3, so 50 draws must all give 3.
    list->Unserialize(Block({ noUpload, UploadServer(2, 500), UploadServer(3, 1000), UploadServer(4, 100) }));
    for (int i = 0; i < 50; ++i)
        QCOMPARE(list->GetRandomServer(500).id, 3);
    // No server has more than 1000, so the result is the default with id 0.
    QCOMPARE(list->GetRandomServer(1000).id, 0);

    list->Unserialize(Block({ noUpload }));
    QCOMPARE(list->GetRandomServer(1).id, 0);
}

void ServersTest::randomServerReachesEveryQualifyingServer()
{
    // For a need of 50, servers 1 and 3 qualify and server 2, with 10, does not. Drawing 200 times
    // must show both and never 2.
    list->Unserialize(Block({ UploadServer(1, 100), UploadServer(2, 10), UploadServer(3, 100) }));
    QSet<int> chosen;
    // The loop stops as soon as both qualifying ids have been seen.
    for (int i = 0; i < 200 && chosen.size() < 2; ++i)
        chosen.insert(list->GetRandomServer(50).id);
    QCOMPARE(chosen, QSet<int>({ 1, 3 }));
}

void ServersTest::freeSpaceReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    // silent: the server takes the query and never answers, so the round ends at its deadline.
    QTest::addColumn<bool>("silent");
    QTest::addColumn<qint64>("freeSpace");

    QTest::newRow("number") << QByteArray("12345") << false << qint64(12345);
    QTest::newRow("large") << QByteArray("9000000000000") << false << Q_INT64_C(9000000000000);
    // A reply that is not a number still counts as an answer and sets 2^40, not the old value.
    QTest::newRow("not a number") << QByteArray("full") << false << OneTiB;
    // No answer leaves the record's own 777.
    QTest::newRow("silent") << QByteArray() << true << qint64(777);
}

void ServersTest::freeSpaceReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, silent);
    QFETCH(qint64, freeSpace);

    fileServer->spaceReply = reply;
    fileServer->silent = silent;
    // Both texts are read up to their first NUL.
    Record record = UploadServer(1, 777);
    record.address = QString::fromLatin1("127.0.0.1:1,2\0junk", 18);
    // The 13 characters include the NUL. 238 expects only "id=1&k=2" to be sent.
    record.spaceQuery = QString::fromLatin1("id=1&k=2\0junk", 13);
    list->Unserialize(Block({ record }));
    // Without this, the round is not due and CheckFreeSpace returns without asking.
    OverdueCheck();
    // A round whose servers all answered ends then, not at its deadline.
    if (!silent)
        folder->settings()->setValue("Connection/SpaceQueryTimeout", 20000);

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(CheckFreeSpace());
    if (!silent)
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(list->servers.at(0).freeSpace, freeSpace);
    // The server records each query it receives, even one it never answers.
    QCOMPARE(fileServer->spaceQueries, QList<QByteArray>({ "id=1&k=2" }));
}

void ServersTest::freeSpaceUnreachableOrDisabled()
{
    fileServer->freeSpace = 4242;
    Record disabled = UploadServer(2, 55);
    disabled.uploadEnabled = false;
    // Server 2 has upload disabled. 267 and 268 show it is never asked: its 55 stays and only one
    // query arrives.
    list->Unserialize(Block({ UploadServer(1, 66), disabled }));

    // A port that refuses connections. The round ends without an answer, and server 1 keeps its
    // 66.
    folder->settings()->setValue("Connection/FSPort", ClosedPort());
    OverdueCheck();
    QVERIFY(CheckFreeSpace());
    QCOMPARE(list->servers.at(0).freeSpace, qint64(66));

    // A connection that never comes is given up after the time-out.
    SilentPort silent;
    // SilentPort neither accepts nor refuses, so the connection attempt can only end at the 300 ms
    // time-out.
    folder->settings()->setValue("Connection/FSPort", silent.port());
    OverdueCheck();
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(CheckFreeSpace());
    // 290 rather than 300 leaves room for timer rounding.
    QVERIFY(elapsed.elapsed() >= 290);
    QCOMPARE(list->servers.at(0).freeSpace, qint64(66));

    // Back on the answering server, with the check made overdue again, the enabled server takes
    // the reply of 4242.
    folder->settings()->setValue("Connection/FSPort", fileServer->Port());
    OverdueCheck();
    QVERIFY(CheckFreeSpace());
    QCOMPARE(list->servers.at(0).freeSpace, qint64(4242));
    QCOMPARE(list->servers.at(1).freeSpace, qint64(55));
    QCOMPARE(fileServer->spaceQueries.size(), 1);
}

void ServersTest::freeSpaceCheckedAtMostEvery300Seconds()
{
    fileServer->freeSpace = 100;
    list->Unserialize(Block({ UploadServer(1, 1) }));

    // Right after init no round is due, so nothing connects.
    QVERIFY(CheckFreeSpace());
    QCOMPARE(fileServer->connectionsAccepted, 0);
    // Exactly 300 s since the last check is still not enough.
    list->lastSpaceCheck = QDateTime::currentDateTime().addSecs(-300);
    QVERIFY(CheckFreeSpace());
    QCOMPARE(fileServer->connectionsAccepted, 0);

    OverdueCheck();
    // The first overdue call runs a round and records the time of its check. The call right after
    // it is not due, so the server sees one query.
    QVERIFY(CheckFreeSpace());
    QVERIFY(CheckFreeSpace());
    QCOMPARE(fileServer->spaceQueries.size(), 1);
    QCOMPARE(list->servers.at(0).freeSpace, qint64(100));
}

void ServersTest::freeSpaceRefusesWhatIsNoPlainQuery_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("query");
    // A good address and query, and one change each.
    QTest::newRow("a second request in the query")
        << "127.0.0.1:1"
        << "s=1 HTTP/1.1\r\nHost: a\r\n\r\nPOST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("a space in the query") << "127.0.0.1:1"
                                          << "s=1 HTTP/1.0";
    QTest::newRow("a tab in the query") << "127.0.0.1:1"
                                        << "s=1\tx";
    QTest::newRow("DEL in the query") << "127.0.0.1:1"
                                      << "s=1\x7f";
    QTest::newRow("a line break in the address") << "127.0.0.1\r\nX:1"
                                                 << "s=1";
    QTest::newRow("a space in the address") << "127.0.0.1 :1"
                                            << "s=1";
    QTest::newRow("a user in the host") << "me@127.0.0.1:1"
                                        << "s=1";
    QTest::newRow("a path in the host") << "127.0.0.1/space:1"
                                        << "s=1";
}

void ServersTest::freeSpaceRefusesWhatIsNoPlainQuery()
{
    QFETCH(QString, address);
    QFETCH(QString, query);
    fileServer->freeSpace = 4242;
    Record record = UploadServer(3, 66);
    record.address = address;
    record.spaceQuery = query;
    // Record 3 carries the row's text and record 4 is good. This shows a refused server does not
    // stop the round for the others.
    list->Unserialize(Block({ record, UploadServer(4, 77) }));
    OverdueCheck();

    // The warning names the refused server's id, here 3.
    QTest::ignoreMessage(
        QtWarningMsg, "Free-space query of server 3 refused: its address or query is no plain host or query text");
    QVERIFY(CheckFreeSpace());
    QCOMPARE(list->servers.at(0).freeSpace, qint64(66));
    // Only the good server was asked.
    QCOMPARE(fileServer->spaceQueries, QList<QByteArray>({ "s=1" }));
    QCOMPARE(list->servers.at(1).freeSpace, qint64(4242));
}

void ServersTest::freeSpaceRoundHasOneDeadline()
{
    // Six servers that take the query and never answer cost one deadline,
    // not one each.
    fileServer->silent = true;
    // A 600 ms deadline for the whole round.
    folder->settings()->setValue("Connection/SpaceQueryTimeout", 600);
    QList<Record> records;
    for (int id = 1; id <= 6; ++id)
        records << UploadServer(id, 100 + id);
    list->Unserialize(Block(records));
    OverdueCheck();

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(CheckFreeSpace());
    // One deadline after another would take six times as long; a busy
    // machine may add a few hundred milliseconds to one.
    QVERIFY2(elapsed.elapsed() >= 550 && elapsed.elapsed() < 4 * 600, qPrintable(QString::number(elapsed.elapsed())));
    // All six queries were open at the same moment, so the default number of connections at once
    // is at least six.
    QCOMPARE(fileServer->mostConnectionsOpen, 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(list->servers.at(i).freeSpace, qint64(101 + i));
}

void ServersTest::freeSpaceRoundAsksAFewAtOnce_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("servers that answer") << false;
    QTest::newRow("servers that never answer") << true;
}

void ServersTest::freeSpaceRoundAsksAFewAtOnce()
{
    // Forty servers, four at a time: each that ends lets the next be asked;
    // four that never answer hold their places to the round's end, and the
    // rest are not asked at all.
    QFETCH(bool, silent);
    fileServer->silent = silent;
    fileServer->freeSpace = 4242;
    // At most four queries are open at once in this test.
    folder->settings()->setValue("Connection/SpaceQueryConnections", 4);
    // With answering servers, a 20 s deadline is never reached, and the 10 s bound at 384 shows
    // the round did not wait for it.
    folder->settings()->setValue("Connection/SpaceQueryTimeout", silent ? 600 : 20000);
    QList<Record> records;
    for (int id = 1; id <= 40; ++id)
        records << UploadServer(id, 100 + id);
    list->Unserialize(Block(records));
    OverdueCheck();
    if (silent)
        QTest::ignoreMessage(QtWarningMsg, "Free space of 36 servers unknown: not asked within 600 ms");

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(CheckFreeSpace());
    QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(fileServer->spaceQueries.size(), silent ? 4 : 40);
    if (silent)
        QCOMPARE(fileServer->mostConnectionsOpen, 4);
    for (int i = 0; i < 40; ++i)
        QCOMPARE(list->servers.at(i).freeSpace, silent ? qint64(101 + i) : qint64(4242));
}

void ServersTest::freeSpaceAsksOnTheServersWorkingPort()
{
    // The port the server last connected on, not the user's setting.
    fileServer->freeSpace = 4242;
    // FSPort now refuses connections, so only the working port set below can reach the file
    // server.
    folder->settings()->setValue("Connection/FSPort", ClosedPort());
    Record other = UploadServer(2, 77);
    // A different address text, so the working port, which is keyed by the whole address, does not
    // apply to it. It goes to the closed FSPort and keeps 77.
    other.address = "127.0.0.1:3";
    list->Unserialize(Block({ UploadServer(1, 66), other }));
    // The key is the whole address text as the record holds it, port list included.
    list->SetWorkingPort("127.0.0.1:1,2", fileServer->Port());
    OverdueCheck();
    QVERIFY(CheckFreeSpace());
    QCOMPARE(list->servers.at(0).freeSpace, qint64(4242));
    QCOMPARE(list->servers.at(1).freeSpace, qint64(77));
}

QTEST_MAIN(ServersTest)
#include "tst_servers.moc"
