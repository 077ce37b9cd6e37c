// Host packets, their cipher, and the host-server client against the
// stand-in host server.
#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/UserAuth.h"
#include "core/ZevraHostClient.h"
#include "core/ZevraHostPacket.h"
#include "standin/StandinHostServer.h"
#include "standin/StandinLoginService.h"
#include "support/ClosedPort.h"
#include "support/ProgramState.h"
#include "support/SilentPort.h"
#include "support/TestDataFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {
// Gives the eight bytes of the double with the most significant byte first, the form in which a
// message ends with its scaled reversal length.
QByteArray BigEndianDouble(double value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Gives four bytes, most significant first, for the trailer integers and for the frame length
// prefixes written by hand.
QByteArray BigEndian32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A request that the tests' echo command carries: a number in its body.
ZevraHostPacket Numbered(qint32 number)
{
    ZevraHostPacket packet(ZevraHostPacket::DownloadSlotCommand);
    packet << number;
    return packet;
}

qint32 NumberIn(const StandinHostRequest &request)
{
    // Reads the first four body bytes as a big-endian integer; the body must hold at least four
    // bytes, which every request built by Numbered does.
    return qFromBigEndian<qint32>(request.body.constData());
}

// A host that takes every connection and closes it at once, noting when.
class ClosingHost : public QObject
{
public:
    ClosingHost()
    {
        // Listens on a free localhost port; the loop drains all pending sockets, because one
        // newConnection signal may stand for several connections.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // The time is taken before the abort, so each entry marks when the connection was
                // accepted and not when it was torn down.
                accepted.append(clock.elapsed());
                socket->abort();
                socket->deleteLater();
            }
        });
        // Connections are handled only once the event loop runs, which is after this start, so
        // every recorded time comes from a running clock.
        clock.start();
    }
    quint16 port() const { return server.serverPort(); }
    int AcceptedSince(qint64 start) const
    {
        // Counts the accepts at or after start, so a test can leave out the connections made
        // before it began to measure.
        return int(std::count_if(accepted.begin(), accepted.end(), [start](qint64 at) { return at >= start; }));
    }

    QTcpServer server;
    QElapsedTimer clock;
    QList<qint64> accepted; // ms since construction
};

// A message assembled field by field: the fill, the trailer with its
// offsets, the reversal and the scaled reversal length.
struct HandMessage
{
    // The five bytes are padded with 27 'A's to one 32-byte block, which is why fill defaults to
    // 27.
    QByteArray plain = "hello";
    char variant = 'c';
    qint32 a = 3;
    qint32 b = 5;
    qint32 fill = 27;
    int reversed = 4;
    std::optional<double> scaled; // instead of the scaled reversal length
    std::optional<qint32> storedA, storedB; // instead of a and b with their offsets

    // Builds the message in the same order as OpenedMessage undoes it: pad, encrypt, append the
    // trailer, reverse a prefix, append the double.
    QByteArray Build() const
    {
        // Pads to the next multiple of 32; a plain text that is already a multiple gets a whole
        // block of 32, so the fill is never 0 (32 bytes become 64).
        QByteArray padded = plain + QByteArray(qMax(0, 32 - plain.size() % 32), 'A');
        // The key takes b before a, the same order OpenedMessage uses, with the variant 'c'.
        QByteArray key = HostCrypto::PrepareKey(b, a, 'c');
        // The IV is 16 zero bytes, as in OpenedMessage.
        QByteArray message = AesCbc::Encrypt(key, QByteArray(16, '\0'), padded);
        // The trailer is 13 bytes: the variant, the fill, a plus 7 and b plus 12; with a = 3 and b
        // = 5 the stored values are 10 and 17.
        message += char(variant) + BigEndian32(fill) + BigEndian32(storedA.value_or(a + 7))
            + BigEndian32(storedB.value_or(b + 12));
        // Reverses the first bytes of the cipher text and trailer; the double goes on afterwards,
        // so it is never part of the reversal.
        std::reverse(message.begin(), message.begin() + reversed);
        // The length is stored divided by the constant; a reader multiplies it back and rounds, so
        // 4 is stored as about 1.507.
        message += BigEndianDouble(scaled.value_or(reversed / 2.654321012345679));
        return message;
    }
};

// Undoes a message by the published layout, without the class under test.
struct OpenedMessage
{
    char variant = 0;
    qint32 fill = 0, a = 0, b = 0;
    int reversed = 0;
    QByteArray padded;

    // The message is taken by value, so the chops below work on this copy only.
    explicit OpenedMessage(QByteArray message)
    {
        // Rounding the product recovers the whole reversal length, for example 1.507 times the
        // constant gives 4.
        reversed
            = int(std::round(qFromBigEndian<double>(message.constData() + message.size() - 8) * 2.654321012345679));
        message.chop(8);
        std::reverse(message.begin(), message.begin() + reversed);
        // With the double chopped off, the trailer is the last 13 bytes: one variant byte and
        // three big-endian 32-bit fields.
        const char *trailer = message.constData() + message.size() - 13;
        variant = trailer[0];
        fill = qFromBigEndian<qint32>(trailer + 1);
        // Removes the offsets 7 and 12 that Build adds to a and b.
        a = qFromBigEndian<qint32>(trailer + 5) - 7;
        b = qFromBigEndian<qint32>(trailer + 9) - 12;
        message.chop(13);
        // Whatever remains before the trailer is the cipher text of the padded plain text.
        padded = AesCbc::Decrypt(HostCrypto::PrepareKey(b, a, uchar(variant)), QByteArray(16, '\0'), message);
    }
};
} // namespace

// Lets WriteMode be used as a QTest data column and as a QFETCH target.
Q_DECLARE_METATYPE(StandinHostServer::WriteMode)

class HostProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void requestHeaderBytes();
    void packetCopiesReadFromTheStart();
    void headerIdOfHandWrittenHeader();

    void encryptLayout_data();
    void encryptLayout();
    void everyVariantRoundTrips();
    void decryptHandBuiltMessage();
    void decryptRejects_data();
    void decryptRejects();
    void keysFollowVariantIntegersAndSeed();

    void candidatePorts_data();
    void candidatePorts();
    void firstWorkingPortIsChosenAndRemembered();
    void everyPortFailingReportsErrorOnce();
    void silentPortTimesOut();
    void answersReachTheirCallbacks_data();
    void answersReachTheirCallbacks();
    void keepAliveIsEchoed_data();
    void keepAliveIsEchoed();
    void pushes_data();
    void pushes();
    void standinPushesReachTheAccount();
    void undecipherableFrameDoesNotStopReading();
    void otherKeysAreLoggedOnBothEnds();
    void oversizedFrameBreaksTheConnection();
    void burstOfEmptyFramesIsReadInOnePass();
    void errorOnOpenSocketStartsAfresh();
    void requestsWhileDownShareOneRetry();
    void retriesSlowDownUntilLogin();
    void unchangedPortIsNotStoredAgain();
    void reconnectsAfterLossAndAsksAgain();
    void requestsMadeWhileConnectingAreSentInOrder();
    void cancelByParent();
    void requestFromWorkerThread();
    void callbackMayRequestAndCancel();
    void tunnel_data();
    void tunnel();

private:
    // Points the client at the stand-in and builds a fresh one.
    ZevraHostClient *StartClient(int firstPort, const QString &fallbacks = QString(), int tunnelPort = 0);
    // Sends a numbered request whose answer is recorded in answers.
    void Ask(qint32 number, void *parent = nullptr);
    QList<StandinHostRequest> Numbered() const;

    // Lives for the whole run, so that the data functions, which run before any init(), also have
    // settings.
    std::unique_ptr<TestDataFolder> sandbox;
    // Replaced in each init(), so that settings written by one test do not reach the next.
    std::unique_ptr<TestDataFolder> folder;
    std::unique_ptr<StandinHostServer> standin;
    quint16 port = 0;
    // Set by StartClient and cleared in init(); tests that never call StartClient leave it null.
    ZevraHostClient *client = nullptr;
    // The echoed numbers, in the order their callbacks ran.
    QList<qint32> answers;
};

void HostProtocolTest::initTestCase()
{
    // The rows of the tables are made before any init(): they too derive
    // keys from the settings.
    sandbox = std::make_unique<TestDataFolder>();
}

void HostProtocolTest::cleanupTestCase()
{
    sandbox.reset();
}

void HostProtocolTest::init()
{
    folder = std::make_unique<TestDataFolder>();
    ResetProgramState();
    standin = std::make_unique<StandinHostServer>();
    port = standin->Listen();
    answers.clear();
    client = nullptr;
}

void HostProtocolTest::cleanup()
{
    ZevraHostClient::ResetInstance();
    standin.reset();
    folder.reset();
}

ZevraHostClient *HostProtocolTest::StartClient(int firstPort, const QString &fallbacks, int tunnelPort)
{
    // The settings are written before ResetInstance, so the instance built next reads them from
    // the start.
    QSettings *settings = folder->settings();
    settings->setValue("Connection/HostName", "127.0.0.1");
    settings->setValue("Connection/LSPort", firstPort);
    settings->setValue("Connection/HostFallbackPorts", fallbacks);
    settings->setValue("Connection/TunnelPort", tunnelPort);
    ZevraHostClient::ResetInstance();
    client = ZevraHostClient::instance();
    return client;
}

void HostProtocolTest::Ask(qint32 number, void *parent)
{
    // The callback checks the echo; a failing QCOMPARE only leaves the lambda, and the missing
    // entry in answers then fails the test's later comparison.
    client->Request(parent, ::Numbered(number), [this, number](ZevraHostPacket answer) {
        qint32 echoed = 0;
        answer >> echoed;
        QCOMPARE(echoed, number);
        answers.append(echoed);
    });
}

QList<StandinHostRequest> HostProtocolTest::Numbered() const
{
    // Login requests and other commands are left out, so counts and orders refer to the numbered
    // requests alone.
    QList<StandinHostRequest> found;
    for (const StandinHostRequest &request : standin->requests) {
        if (request.command == ZevraHostPacket::DownloadSlotCommand)
            found.append(request);
    }
    return found;
}

void HostProtocolTest::requestHeaderBytes()
{
    // A new request has flags 3, a fresh uuid and a 30-byte header: one marker byte, 16 uuid bytes
    // and 13 more bytes.
    ZevraHostPacket before(ZevraHostPacket::LoginCommand);
    QCOMPARE(before.flags, 3);
    QVERIFY(!before.uuid.isNull());
    QCOMPARE(before.data.size(), 30);
    QCOMPARE(before.data.left(1), QByteArray::fromHex("09"));
    QCOMPARE(before.data.mid(1, 16), before.uuid.toRfc4122());
    QCOMPARE(before.data.mid(17).toHex(), QByteArray("013fffd70a4000000000000000"));

    // The last four header bytes carry the account id, 01020304 here where zeros stood before, and
    // the two body bytes 0007 follow them.
    Global::UserAccount.id = 0x01020304;
    ZevraHostPacket after(ZevraHostPacket::AdShownCommand);
    after << qint16(7);
    QCOMPARE(after.data.mid(17).toHex(), QByteArray("0b3fffd70a40000000010203040007"));
    QVERIFY(after.uuid != before.uuid);
}

void HostProtocolTest::packetCopiesReadFromTheStart()
{
    // A received packet starts directly with the uuid; reading the first integer fills uuid from
    // those 16 bytes.
    const QUuid id = QUuid::createUuid();
    ZevraHostPacket received;
    received.data = id.toRfc4122() + BigEndian32(42) + BigEndian32(43);

    qint32 first = 0;
    received >> first;
    QCOMPARE(received.uuid, id);
    QCOMPARE(first, 42);

    // A copy reads from the start again, while the original goes on from its own position;
    // assigning a packet does the same.
    ZevraHostPacket copy = received;
    qint32 again = 0, second = 0;
    copy >> again;
    received >> second;
    QCOMPARE(again, 42);
    QCOMPARE(second, 43);

    copy = received;
    copy >> again;
    QCOMPARE(again, 42);
}

void HostProtocolTest::headerIdOfHandWrittenHeader()
{
    const QUuid id = QUuid::createUuid();
    ZevraHostPacket packet;
    // A header written through operator<< leaves the uuid member null, and HeaderId parses the id
    // back out of data; an empty packet gives a null QUuid.
    packet << ZevraHostPacket::PacketMarker << id << qint8(ZevraHostPacket::DownloadEventCommand);
    QVERIFY(packet.uuid.isNull());
    QCOMPARE(packet.HeaderId(), id);
    QCOMPARE(ZevraHostPacket().HeaderId(), QUuid());
}

void HostProtocolTest::encryptLayout_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("fill");

    // Sizes: the empty text gets 32 fill bytes, so 32 of cipher text + 13 of trailer + 8 of double
    // = 53; 32 bytes get a whole extra block, 64 + 13 + 8 = 85; the 6 binary bytes get 26.
    QTest::newRow("empty") << QByteArray() << 53 << 32;
    QTest::newRow("one byte") << QByteArray("x") << 53 << 31;
    QTest::newRow("31 bytes") << QByteArray(31, 'y') << 53 << 1;
    QTest::newRow("32 bytes") << QByteArray(32, 'z') << 85 << 32;
    QTest::newRow("binary") << QByteArray::fromHex("00ff00ff3031") << 53 << 26;
}

void HostProtocolTest::encryptLayout()
{
    QFETCH(QByteArray, plain);
    QFETCH(int, size);
    QFETCH(int, fill);

    // The test runs 50 times, because the variant, the integers, the reversal and the fill bytes
    // change with each call.
    for (int i = 0; i < 50; ++i) {
        const QByteArray message = HostCrypto::Encrypt(plain);
        QCOMPARE(message.size(), size);
        const OpenedMessage opened(message);
        QVERIFY(opened.variant >= 'a' && opened.variant <= 'j');
        QCOMPARE(opened.fill, fill);
        QVERIFY(opened.a >= 1 && opened.a <= 249);
        QVERIFY(opened.b >= 1 && opened.b <= 249);
        // At least two bytes are reversed, and at most the cipher text plus all but three trailer
        // bytes, so a 53-byte message allows up to 42.
        QVERIFY(opened.reversed >= 2 && opened.reversed <= message.size() - 8 - 3);
        QCOMPARE(opened.padded.left(plain.size()), plain);
        // The fill bytes are never NUL, 255 or an ASCII digit.
        for (char c : opened.padded.mid(plain.size()))
            QVERIFY2(c != '\0' && uchar(c) != 255 && !(c >= '0' && c <= '9'), "fill byte out of range");
        // Decrypt must give back exactly the plain text, with the fill removed.
        QCOMPARE(HostCrypto::Decrypt(message), plain);
    }
}

void HostProtocolTest::everyVariantRoundTrips()
{
    const QByteArray plain = "round trip through every variant";
    QSet<char> seen;
    QByteArray previous;
    // Stops once all ten variants 'a' to 'j' have been seen, after at most 5000 tries; each
    // message must also differ from the one before it.
    for (int i = 0; i < 5000 && seen.size() < 10; ++i) {
        const QByteArray message = HostCrypto::Encrypt(plain);
        QVERIFY(message != previous);
        previous = message;
        seen.insert(OpenedMessage(message).variant);
        QCOMPARE(HostCrypto::Decrypt(message), plain);
    }
    QCOMPARE(seen.size(), 10);
}

void HostProtocolTest::decryptHandBuiltMessage()
{
    // The default hand message holds "hello" under variant 'c', a = 3, b = 5 and 4 reversed bytes.
    HandMessage hand;
    QCOMPARE(HostCrypto::Decrypt(hand.Build()), QByteArray("hello"));

    // The reversal may cover the whole message but the double.
    hand.reversed = 32 + 13;
    QCOMPARE(HostCrypto::Decrypt(hand.Build()), QByteArray("hello"));

    hand.plain.clear();
    // An empty plain text gets a whole block of 32 fill bytes and deciphers to an empty array.
    hand.fill = 32;
    QCOMPARE(HostCrypto::Decrypt(hand.Build()), QByteArray());
}

void HostProtocolTest::decryptRejects_data()
{
    QTest::addColumn<QByteArray>("message");

    const HandMessage good;
    // Each row copies the good message and changes one field before it is built.
    auto with = [&](auto change) {
        HandMessage hand = good;
        change(hand);
        return hand.Build();
    };

    // Too short to hold the trailer at all: nothing, the double alone, or one byte before it.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("8 bytes") << BigEndianDouble(1.0);
    QTest::newRow("9 bytes") << QByteArray("x") + BigEndianDouble(0.3);
    // Scaled lengths that round to 0, that are negative, that lie far past the end, or that are
    // NaN are all refused.
    QTest::newRow("zero reversal") << with([](HandMessage &h) { h.scaled = 0.0; });
    QTest::newRow("negative reversal") << with([](HandMessage &h) { h.scaled = -1.5; });
    QTest::newRow("reversal past the end") << with([](HandMessage &h) { h.scaled = 1e9; });
    QTest::newRow("reversal NaN") << with([](HandMessage &h) { h.scaled = std::nan(""); });
    // One reversed byte before the double, and only 12 bytes where the 13-byte trailer must fit.
    QTest::newRow("no room for trailer") << QByteArray(12, 'q') + BigEndianDouble(1 / 2.654321012345679);
    // A complete 13-byte trailer with no cipher text in front of it.
    QTest::newRow("only a trailer") << QByteArray("c") + BigEndian32(1) + BigEndian32(8) + BigEndian32(13)
            + BigEndianDouble(1 / 2.654321012345679);
    // Dropping the first 3 bytes of the 53-byte message leaves 29 bytes of cipher text, which is
    // not a multiple of the 16-byte block.
    QTest::newRow("not whole blocks") << [&] {
        QByteArray m = good.Build();
        return m.mid(3);
    }();
    // The fills 0 and 33 lie outside the 1 to 32 that encryptLayout sees.
    QTest::newRow("fill 0") << with([](HandMessage &h) { h.fill = 0; });
    QTest::newRow("fill 33") << with([](HandMessage &h) { h.fill = 33; });
    // The variants just after 'j' and just before 'a'.
    QTest::newRow("variant k") << with([](HandMessage &h) { h.variant = 'k'; });
    QTest::newRow("variant before a") << with([](HandMessage &h) { h.variant = '`'; });
    // Taking the offset 7 from the int minimum would leave the qint32 range; for b, the minimum
    // plus 11, less 12, is one below it.
    QTest::newRow("a stored as the int minimum")
        << with([](HandMessage &h) { h.storedA = std::numeric_limits<qint32>::min(); });
    QTest::newRow("b stored as the int minimum")
        << with([](HandMessage &h) { h.storedB = std::numeric_limits<qint32>::min() + 11; });
}

void HostProtocolTest::decryptRejects()
{
    QFETCH(QByteArray, message);
    QCOMPARE(HostCrypto::Decrypt(message), QByteArray());
}

void HostProtocolTest::keysFollowVariantIntegersAndSeed()
{
    QSet<QByteArray> keys;
    // The ten variants give ten different 32-byte keys, and each key is the same on a second call.
    for (char v = 'a'; v <= 'j'; ++v) {
        const QByteArray key = HostCrypto::PrepareKey(5, 3, uchar(v));
        QCOMPARE(key.size(), 32);
        QCOMPARE(HostCrypto::PrepareKey(5, 3, uchar(v)), key);
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 10);
    // Swapping the two integers changes the key; the variant 'k' or 0 gives an empty key.
    QVERIFY(HostCrypto::PrepareKey(3, 5, 'a') != HostCrypto::PrepareKey(5, 3, 'a'));
    QVERIFY(HostCrypto::PrepareKey(5, 3, 'k').isEmpty());
    QVERIFY(HostCrypto::PrepareKey(5, 3, 0).isEmpty());

    const QByteArray builtIn = HostCrypto::PrepareKey(5, 3, 'a');
    // A seed in the settings replaces the built-in one; the folder is renewed for each test, so
    // the seed does not outlast this one.
    folder->settings()->setValue("Crypto/HostKeySeed", "00112233");
    QVERIFY(HostCrypto::PrepareKey(5, 3, 'a') != builtIn);
}

void HostProtocolTest::candidatePorts_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QList<int>>("ports");

    QTest::newRow("built in") << QVariant()
                              << QList<int>({ 47624, 80, 44949, 41119, 27030, 15003, 8553, 8080, 8000, 5075 });
    // A valid stored port moves to the front, 80 keeps second place, and the other built-in ports
    // follow in their order without the stored one.
    QTest::newRow("stored 8080") << QVariant(8080)
                                 << QList<int>({ 8080, 80, 47624, 44949, 41119, 27030, 15003, 8553, 8000, 5075 });
    QTest::newRow("stored 5075") << QVariant(5075)
                                 << QList<int>({ 5075, 80, 47624, 44949, 41119, 27030, 15003, 8553, 8080, 8000 });
    const QList<int> builtIn = { 47624, 80, 44949, 41119, 27030, 15003, 8553, 8080, 8000, 5075 };
    // Text, 0, negative values and values above 65535 are ignored, and the built-in list comes
    // back.
    QTest::newRow("stored text") << QVariant("port") << builtIn;
    QTest::newRow("stored 0") << QVariant(0) << builtIn;
    QTest::newRow("stored negative") << QVariant(-80) << builtIn;
    QTest::newRow("stored past 65535") << QVariant(65536) << builtIn;
}

void HostProtocolTest::candidatePorts()
{
    QFETCH(QVariant, stored);
    QFETCH(QList<int>, ports);
    // A row without a value writes nothing, so the setting stays absent.
    if (stored.isValid())
        folder->settings()->setValue("Connection/LSPort", stored);
    QCOMPARE(ZevraHostClient::CandidatePorts(), ports);
}

void HostProtocolTest::firstWorkingPortIsChosenAndRemembered()
{
    const quint16 refused = standin->Listen();
    standin->Refuse(refused);
    StartClient(refused, QString("%1,%2,%1").arg(ClosedPort()).arg(port));
    QSignalSpy errors(client, &ZevraHostClient::error);
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    Ask(1);
    QTRY_COMPARE(answers, QList<qint32>({ 1 }));
    QCOMPARE(folder->settings()->value("Connection/LSPort").toInt(), int(port));
    QCOMPARE(ZevraHostClient::CandidatePorts().first(), int(port));
    QCOMPARE(standin->connectionsAccepted, 1);
    QCOMPARE(errors.count(), 0);
}

void HostProtocolTest::everyPortFailingReportsErrorOnce()
{
    // Two closed ports: the stored one and the single fallback.
    const quint16 second = ClosedPort();
    StartClient(ClosedPort(), QString::number(second));
    QSignalSpy errors(client, &ZevraHostClient::error);
    // Once every candidate has failed, exactly one error is reported, with the connection refused.
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(client->LastError(), QAbstractSocket::ConnectionRefusedError);

    // No retry follows, and a request made now waits.
    QVERIFY(standin->Listen(second) != 0);
    Ask(1);
    // Waiting 300 ms with no connection to the port that now listens shows that neither the client
    // nor the new request tries again.
    QTest::qWait(300);
    QCOMPARE(standin->connectionsAccepted, 0);
    QCOMPARE(errors.count(), 1);
}

void HostProtocolTest::silentPortTimesOut()
{
    SilentPort silent;
    folder->settings()->setValue("Connection/HostConnectTimeout", 200);
    StartClient(silent.port(), QString::number(port));
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    QElapsedTimer elapsed;
    elapsed.start();
    Ask(1);
    QTRY_COMPARE(answers, QList<qint32>({ 1 }));
    // The 190 ms bound leaves some slack below the 200 ms timeout for the timers.
    QVERIFY(elapsed.elapsed() >= 190);
    QCOMPARE(folder->settings()->value("Connection/LSPort").toInt(), int(port));
}

void HostProtocolTest::answersReachTheirCallbacks_data()
{
    QTest::addColumn<StandinHostServer::WriteMode>("mode");
    QTest::addColumn<bool>("glued");

    // The write modes deliver the answers whole, byte by byte or in random pieces; the glued rows
    // hold all three answers and send them in one write.
    QTest::newRow("whole") << StandinHostServer::WriteMode::Whole << false;
    QTest::newRow("byte by byte") << StandinHostServer::WriteMode::ByteByByte << false;
    QTest::newRow("random pieces") << StandinHostServer::WriteMode::RandomChunks << false;
    QTest::newRow("one write") << StandinHostServer::WriteMode::Whole << true;
    QTest::newRow("one write in random pieces") << StandinHostServer::WriteMode::RandomChunks << true;
}

void HostProtocolTest::answersReachTheirCallbacks()
{
    QFETCH(StandinHostServer::WriteMode, mode);
    QFETCH(bool, glued);

    standin->writeMode = mode;
    StartClient(port);
    for (qint32 n = 1; n <= 3; ++n)
        Ask(n);
    // The test waits for all three requests before answering, so that it decides the order of the
    // answers.
    QTRY_COMPARE(Numbered().size(), 3);
    if (glued)
        standin->HoldWrites();
    // Answered last first: only the ids pair them up.
    for (int i = 2; i >= 0; --i)
        standin->Answer(standin->requests.at(i), standin->requests.at(i).body);
    if (glued)
        standin->Flush();
    QTRY_COMPARE(answers, QList<qint32>({ 3, 2, 1 }));

    // An answer to an id already answered changes nothing.
    standin->Answer(standin->requests.at(0), standin->requests.at(0).body);
    // Gives a stray callback 50 ms to run.
    QTest::qWait(50);
    QCOMPARE(answers.size(), 3);
}

void HostProtocolTest::keepAliveIsEchoed_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<StandinHostServer::WriteMode>("mode");

    QTest::newRow("alone") << "alone" << StandinHostServer::WriteMode::Whole;
    QTest::newRow("alone, byte by byte") << "alone" << StandinHostServer::WriteMode::ByteByByte;
    QTest::newRow("before an answer") << "before" << StandinHostServer::WriteMode::Whole;
    QTest::newRow("after an answer") << "after" << StandinHostServer::WriteMode::Whole;
    QTest::newRow("between answers") << "between" << StandinHostServer::WriteMode::Whole;
}

void HostProtocolTest::keepAliveIsEchoed()
{
    QFETCH(QString, where);
    QFETCH(StandinHostServer::WriteMode, mode);

    standin->writeMode = mode;
    StartClient(port);
    Ask(1);
    Ask(2);
    QTRY_COMPARE(Numbered().size(), 2);
    const QList<StandinHostRequest> asked = Numbered();

    // Holding the writes puts the keep-alive and the answers in one write, at the place the row
    // names.
    standin->HoldWrites();
    if (where == "alone") {
        standin->SendKeepAlive();
    } else {
        if (where == "before")
            standin->SendKeepAlive();
        standin->Answer(asked.at(0), asked.at(0).body);
        if (where == "between")
            standin->SendKeepAlive();
        standin->Answer(asked.at(1), asked.at(1).body);
        if (where == "after")
            standin->SendKeepAlive();
    }
    standin->Flush();
    QTRY_COMPARE(standin->keepAliveEchoes, 1);
    if (where != "alone")
        QTRY_COMPARE(answers, QList<qint32>({ 1, 2 }));
    QTest::qWait(50);
    QCOMPARE(standin->keepAliveEchoes, 1);
    QCOMPARE(standin->requests.size(), 2);
}

void HostProtocolTest::pushes_data()
{
    QTest::addColumn<QByteArray>("push");
    QTest::addColumn<int>("logouts");
    QTest::addColumn<qint64>("transfer");
    QTest::addColumn<qint32>("points");

    // Each row starts at transfer 10 and points 20; rows that leave these unchanged have no
    // effect: negative values, a transfer with only four bytes, the unknown code, no code.
    QTest::newRow("force log-out") << QByteArray::fromHex("c0") << 1 << qint64(10) << 20;
    // The eight body bytes 0000000100000005, read big-endian, give 0x100000005, a value above 32
    // bits.
    QTest::newRow("transfer") << QByteArray::fromHex("c10000000100000005") << 0 << Q_INT64_C(0x100000005) << 20;
    QTest::newRow("transfer zero") << QByteArray::fromHex("c10000000000000000") << 0 << qint64(0) << 20;
    QTest::newRow("negative transfer") << QByteArray::fromHex("c1ffffffffffffffff") << 0 << qint64(10) << 20;
    QTest::newRow("transfer cut short") << QByteArray::fromHex("c100000001") << 0 << qint64(10) << 20;
    QTest::newRow("points") << QByteArray::fromHex("c20000004d") << 0 << qint64(10) << 77;
    QTest::newRow("negative points") << QByteArray::fromHex("c2ffffff00") << 0 << qint64(10) << 20;
    QTest::newRow("unknown code") << QByteArray::fromHex("c30000004d") << 0 << qint64(10) << 20;
    QTest::newRow("no code") << QByteArray() << 0 << qint64(10) << 20;
}

void HostProtocolTest::pushes()
{
    QFETCH(QByteArray, push);
    QFETCH(int, logouts);
    QFETCH(qint64, transfer);
    QFETCH(qint32, points);

    Global::UserAccount.transfer = 10;
    Global::UserAccount.points = 20;
    StartClient(port);
    QSignalSpy forced(client, &ZevraHostClient::forceLogout);
    Ask(1);
    QTRY_COMPARE(Numbered().size(), 1);

    // The answer glued behind the push is read in the same pass.
    standin->HoldWrites();
    // The push goes out under a null uuid, with the answer glued behind it in the same write.
    standin->SendPacket(QUuid(), push);
    standin->Answer(standin->requests.at(0), standin->requests.at(0).body);
    standin->Flush();
    QTRY_COMPARE(answers, QList<qint32>({ 1 }));
    QCOMPARE(forced.count(), logouts);
    QCOMPARE(Global::UserAccount.transfer, transfer);
    QCOMPARE(Global::UserAccount.points, points);
}

void HostProtocolTest::standinPushesReachTheAccount()
{
    StartClient(port);
    QSignalSpy forced(client, &ZevraHostClient::forceLogout);
    // The test waits for the connection, because the pushes go to the open connections.
    QTRY_COMPARE(standin->connections.size(), 1);
    // 5000000000 is above 32 bits, so a transfer wider than 32 bits must come through whole.
    standin->PushTransfer(Q_INT64_C(5000000000));
    standin->PushPoints(12);
    standin->PushForceLogout();
    QTRY_COMPARE(forced.count(), 1);
    QCOMPARE(Global::UserAccount.transfer, Q_INT64_C(5000000000));
    QCOMPARE(Global::UserAccount.points, 12);
}

void HostProtocolTest::undecipherableFrameDoesNotStopReading()
{
    StartClient(port);
    Ask(1);
    QTRY_COMPARE(Numbered().size(), 1);
    standin->HoldWrites();
    // The length prefix 0x35 announces 53 bytes, followed by 53 bytes that do not decipher; the
    // real answer follows in the same write, and the connection is kept.
    standin->SendRaw(QByteArray::fromHex("00000035") + QByteArray(0x35, 'g'));
    standin->Answer(standin->requests.at(0), standin->requests.at(0).body);
    QTest::ignoreMessage(QtWarningMsg, "Refused a host frame of 53 bytes that does not decipher");
    standin->Flush();
    QTRY_COMPARE(answers, QList<qint32>({ 1 }));
    QCOMPARE(standin->connectionsAccepted, 1);
}

void HostProtocolTest::otherKeysAreLoggedOnBothEnds()
{
    // A client configured with another secret than the service's: neither
    // end can read the other, and each says so instead of waiting silently.
    folder->settings()->setValue("Crypto/HostKeySeed", "00112233");
    StartClient(port);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^host: a frame of \\d+ bytes does not decipher"));
    Ask(1);
    QTRY_COMPARE(standin->undecipherable, 1);
    QVERIFY(standin->requests.isEmpty());

    // The stand-in's own answers open to noise for the client.
    QTest::ignoreMessage(QtWarningMsg, "Dropped a host answer that no request waits for");
    standin->SendPacket(QUuid::createUuid(), QByteArray("fields"));
    // The 200 ms wait lets the answer arrive and its warning be logged, since ignoreMessage fails
    // the test if the expected message never comes.
    QTest::qWait(200);
}

void HostProtocolTest::oversizedFrameBreaksTheConnection()
{
    StartClient(port);
    QTRY_COMPARE(standin->connections.size(), 1);
    // The prefix 0x01000001 is one above the limit of 0x01000000; the client drops the connection
    // and comes back, which is a second accept.
    standin->SendRaw(QByteArray::fromHex("01000001") + QByteArray(64, 'x'));
    QTRY_COMPARE(standin->connectionsAccepted, 2);

    // A frame of exactly the limit is still awaited, not refused.
    standin->SendRaw(QByteArray::fromHex("01000000") + QByteArray(64, 'x'));
    // Only 64 of the announced bytes follow, so the client keeps waiting, and no new connection
    // comes within 150 ms.
    QTest::qWait(150);
    QCOMPARE(standin->connectionsAccepted, 2);
}

void HostProtocolTest::burstOfEmptyFramesIsReadInOnePass()
{
    // Frames are not shifted off the buffer one by one: 4 MiB of empty
    // frames would otherwise take seconds before the answer behind them.
    StartClient(port);
    Ask(1);
    QTRY_COMPARE(Numbered().size(), 1);
    standin->HoldWrites();
    // Four zero bytes make one empty frame, so 4 MiB puts 1048576 of them ahead of the answer; the
    // wait allows 10 s.
    standin->SendRaw(QByteArray(4 * 1024 * 1024, '\0'));
    standin->Answer(standin->requests.at(0), standin->requests.at(0).body);
    standin->Flush();
    QTRY_COMPARE_WITH_TIMEOUT(answers, QList<qint32>({ 1 }), 10000);
    QCOMPARE(standin->connectionsAccepted, 1);
}

void HostProtocolTest::errorOnOpenSocketStartsAfresh()
{
    // An error the socket reports while it stays open: the next attempt
    // must not find it still connected and leave it at that.
    StartClient(port);
    QTRY_COMPARE(standin->connections.size(), 1);
    // handleError is called by name through the meta-object, so it must stay invokable under that
    // name with this argument type, while the socket itself stays open.
    QVERIFY(QMetaObject::invokeMethod(client, "handleError", Qt::DirectConnection,
        Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::NetworkError)));
    // A second accept and a single open connection show that the old socket was closed and not
    // kept.
    QTRY_COMPARE(standin->connectionsAccepted, 2);
    QTRY_COMPARE(standin->connections.size(), 1);
    // The answers of the new connection come from a handler that echoes the body.
    standin->SetHandler(
        ZevraHostPacket::DownloadSlotCommand, [this](const StandinHostRequest &r) { standin->Answer(r, r.body); });
    Ask(1);
    QTRY_COMPARE(answers, QList<qint32>({ 1 }));
}

void HostProtocolTest::requestsWhileDownShareOneRetry()
{
    // Every connection is lost at once; five requests made meanwhile must not
    // add attempts of their own.
    folder->settings()->setValue("Connection/ReconnectDelay", 100);
    folder->settings()->setValue("Connection/ReconnectDelayMax", 100);
    ClosingHost host;
    StartClient(host.port());
    // The test waits until the loop of attempts is running before it asks.
    QTRY_VERIFY(host.accepted.size() >= 2);
    for (qint32 n = 1; n <= 5; ++n) {
        Ask(n);
        QTest::qWait(20);
    }
    const qint64 start = host.clock.elapsed();
    QTest::qWait(1000);
    const int attempts = host.AcceptedSince(start);
    QVERIFY2(attempts >= 3 && attempts <= 12, qPrintable(QString::number(attempts)));
}

void HostProtocolTest::retriesSlowDownUntilLogin()
{
    folder->settings()->setValue("Connection/ReconnectDelay", 50);
    folder->settings()->setValue("Connection/ReconnectDelayMax", 800);

    // While the host takes connections and drops them, the waits double
    // (less up to a quarter, so that clients do not come back together).
    ClosingHost host;
    StartClient(host.port());
    QTRY_VERIFY_WITH_TIMEOUT(host.accepted.size() >= 7, 10000);
    QList<qint64> waits;
    for (int i = 1; i < host.accepted.size(); ++i)
        waits.append(host.accepted.at(i) - host.accepted.at(i - 1));
    QString shown;
    for (qint64 wait : qAsConst(waits))
        shown += QString::number(wait) + QLatin1Char(' ');
    for (int i = 0; i < waits.size(); ++i) {
        // The nominal waits are 50, 100, 200, 400, 800 and then 800 ms; a wait may be up to a
        // quarter shorter, and 70 % of nominal leaves margin below that 75 %.
        const qint64 nominal = qMin(qint64(800), qint64(50) << i);
        QVERIFY2(waits.at(i) >= nominal * 7 / 10, qPrintable(shown));
    }
    // The first client goes before the settings are changed for the second part.
    ZevraHostClient::ResetInstance();

    // A successful login shows the service is back: the next loss is tried
    // again after the first delay, not after twice the delay the refused
    // attempts grew to, which lies far enough above it for a busy machine.
    folder->settings()->setValue("Connection/ReconnectDelayMax", 5000);
    StandinLoginService logins(standin.get());
    StandinLoginService::AccountRecord account;
    account.password = "secret";
    logins.AddAccount("jan", account);
    // Stored credentials, so the client logs in on its own after it connects.
    Global::InternalUserData = UserAuth("jan", "secret").Encrypt();
    StartClient(port);
    QTRY_COMPARE(standin->connections.size(), 1);
    // Refusing and then closing makes the following attempts fail, so the delay grows.
    standin->Refuse(port);
    standin->CloseConnections();
    QTest::qWait(1600); // refused attempts: the delay grows to 1600 ms
    // Listen is given the same port again and must return it.
    QCOMPARE(standin->Listen(port), port);
    QTRY_COMPARE_WITH_TIMEOUT(logins.logins.size(), 1, 10000);
    QTRY_COMPARE(Global::UserAccount.login, QString("jan"));
    QTest::qWait(50);
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    standin->CloseConnections();
    // The third accept follows the first connection and the one after listening again.
    QTRY_COMPARE(standin->connectionsAccepted, 3);
    // Not reset, the delay would be 3200 ms, less up to a quarter.
    QVERIFY2(sinceLoss.elapsed() < 2000, qPrintable(QString::number(sinceLoss.elapsed())));
    // The silent login of that connection ends (and deletes itself) before
    // the client goes.
    QTRY_COMPARE(logins.logins.size(), 2);
    // Leaves the client time to finish before cleanup.
    QTest::qWait(200);
}

void HostProtocolTest::unchangedPortIsNotStoredAgain()
{
    StartClient(port);
    QTRY_COMPARE(standin->connections.size(), 1);
    QSettings *settings = folder->settings();
    // The pending writes go to the file, which is then removed; after a reconnect to the same
    // port, the file that is still absent shows that nothing was written.
    settings->sync();
    QVERIFY(QFile::remove(settings->fileName()));
    standin->CloseConnections();
    QTRY_COMPARE(standin->connectionsAccepted, 2);
    QTRY_COMPARE(standin->connections.size(), 1);
    settings->sync();
    QVERIFY(!QFileInfo::exists(settings->fileName()));
}

void HostProtocolTest::reconnectsAfterLossAndAsksAgain()
{
    StandinLoginService logins(standin.get());
    StandinLoginService::AccountRecord account;
    account.password = "secret";
    account.id = 42;
    logins.AddAccount("jan", account);
    Global::InternalUserData = UserAuth("jan", "secret").Encrypt();
    // The first answer is dropped, so request 1 is still waiting when the connection closes.
    standin->dropAnswers = 1;
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    StartClient(port);
    Ask(1);
    QTRY_COMPARE(Numbered().size(), 1);
    const QUuid lostId = Numbered().at(0).uuid;
    QVERIFY(logins.logins.isEmpty());

    standin->CloseConnections();
    // Request 2 is made only once the connection is gone.
    QTRY_VERIFY(standin->connections.isEmpty());
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    Ask(2);
    QTRY_COMPARE(standin->connectionsAccepted, 2);
    // The reconnect does not come at once: at least 90 ms pass after the loss.
    QVERIFY2(sinceLoss.elapsed() >= 90, qPrintable(QString::number(sinceLoss.elapsed())));

    QTRY_COMPARE(answers.size(), 2);
    // Both are answered, in no fixed order.
    QCOMPARE(QSet<qint32>(answers.begin(), answers.end()), QSet<qint32>({ 1, 2 }));
    // The request made meanwhile goes first, then the lost one under its id.
    const QList<StandinHostRequest> asked = Numbered();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(NumberIn(asked.at(1)), 2);
    QCOMPARE(NumberIn(asked.at(2)), 1);
    QCOMPARE(asked.at(2).uuid, lostId);
    // The silent login with the stored account comes between the two.
    QList<qint8> commands;
    for (const StandinHostRequest &request : standin->requests)
        commands.append(request.command);
    QCOMPARE(commands,
        QList<qint8>({ ZevraHostPacket::DownloadSlotCommand, ZevraHostPacket::DownloadSlotCommand,
            ZevraHostPacket::LoginCommand, ZevraHostPacket::DownloadSlotCommand }));
    QCOMPARE(logins.logins.size(), 1);
    QCOMPARE(logins.logins.at(0).login, QString("jan"));
    // The account id 42 comes from the silent login's answer.
    QTRY_COMPARE(Global::UserAccount.id, account.id);
}

void HostProtocolTest::requestsMadeWhileConnectingAreSentInOrder()
{
    StartClient(port);
    // All four are asked at once after the start, while the connection is still being made.
    for (qint32 n = 1; n <= 4; ++n)
        Ask(n);
    QTRY_COMPARE(Numbered().size(), 4);
    const QList<StandinHostRequest> asked = Numbered();
    for (int i = 0; i < 4; ++i) {
        const StandinHostRequest &request = asked.at(i);
        QCOMPARE(NumberIn(request), i + 1);
        // Each request carries marker 9, the version 1.99 as a float widened to double, and
        // account id 0, since no user is logged in.
        QCOMPARE(request.marker, qint8(9));
        QCOMPARE(request.version, double(1.99f));
        QCOMPARE(request.accountId, 0);
    }
    QTest::qWait(50);
    // After another 50 ms no duplicates have been sent.
    QCOMPARE(Numbered().size(), 4);
}

void HostProtocolTest::cancelByParent()
{
    // The addresses of two local ints serve as parents; only their identity matters.
    int gone = 0, kept = 0;
    StartClient(port);
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    // Still waiting for the connection:
    client->Request(&gone, ::Numbered(1), [this](ZevraHostPacket) { answers.append(-1); });
    Ask(2, &kept);
    client->CancelRequestsForParent(&gone);
    QTRY_COMPARE(answers, QList<qint32>({ 2 }));
    QCOMPARE(Numbered().size(), 1);

    // Sent, with the answer still on its way (for long enough that the
    // cancel surely comes first):
    standin->answerDelay = 500;
    client->Request(&gone, ::Numbered(3), [this](ZevraHostPacket) { answers.append(-1); });
    Ask(4, &kept);
    QTRY_COMPARE(Numbered().size(), 3);
    // Cancelled after it was sent: answer 3 arrives, but its callback is not run, and another 100
    // ms shows none comes late.
    client->CancelRequestsForParent(&gone);
    QTRY_COMPARE(answers, QList<qint32>({ 2, 4 }));
    QTest::qWait(100);
    QCOMPARE(answers, QList<qint32>({ 2, 4 }));
}

void HostProtocolTest::requestFromWorkerThread()
{
    StartClient(port);
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    QThread *callbackThread = nullptr;
    // The request is made on a worker thread that ends before the answer comes; the callback must
    // then run on the test's own thread.
    std::unique_ptr<QThread> worker(QThread::create([this, &callbackThread] {
        client->Request(nullptr, ::Numbered(5), [this, &callbackThread](ZevraHostPacket answer) {
            callbackThread = QThread::currentThread();
            qint32 n = 0;
            answer >> n;
            answers.append(n);
        });
    }));
    worker->start();
    // The worker must end within 5 s, and the captured callbackThread is read only after the
    // answer has arrived.
    QVERIFY(worker->wait(5000));
    QTRY_COMPARE(answers, QList<qint32>({ 5 }));
    QCOMPARE(callbackThread, QThread::currentThread());
}

void HostProtocolTest::callbackMayRequestAndCancel()
{
    StartClient(port);
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    int other = 0;
    // The callback cancels for another parent and asks again from inside itself; request 2 must
    // still be sent and answered.
    client->Request(nullptr, ::Numbered(1), [this, &other](ZevraHostPacket) {
        answers.append(1);
        client->CancelRequestsForParent(&other);
        Ask(2);
    });
    QTRY_COMPARE(answers, QList<qint32>({ 1, 2 }));
}

void HostProtocolTest::tunnel_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<StandinHostServer::WriteMode>("mode");
    QTest::addColumn<bool>("through");

    const auto whole = StandinHostServer::WriteMode::Whole;
    // The rows cover a 200 reply whole and byte by byte, a 204 reply under HTTP/1.0 with a header
    // line, a refusal, a reply that is not HTTP, and no reply; through tells whether the tunnel is
    // expected to carry the frames.
    QTest::newRow("200") << QByteArray("HTTP/1.1 200 Connection established") << whole << true;
    QTest::newRow("200, byte by byte") << QByteArray("HTTP/1.1 200 Connection established")
                                       << StandinHostServer::WriteMode::ByteByByte << true;
    QTest::newRow("204 of HTTP/1.0") << QByteArray("HTTP/1.0 204 OK\r\nProxy-agent: x") << whole << true;
    QTest::newRow("403") << QByteArray("HTTP/1.1 403 Forbidden") << whole << false;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH") << whole << false;
    QTest::newRow("no reply") << QByteArray() << whole << false;
}

void HostProtocolTest::tunnel()
{
    QFETCH(QByteArray, status);
    QFETCH(StandinHostServer::WriteMode, mode);
    QFETCH(bool, through);

    const quint16 tunnelPort = standin->ListenTunnel();
    standin->tunnelStatus = status;
    standin->writeMode = mode;
    // Short only where it must run out; a dripping proxy gets a margin that
    // holds on a loaded machine under the sanitizers.
    folder->settings()->setValue("Connection/TunnelTimeout", status.isEmpty() ? 200 : 20000);
    // Holding the writes sends the proxy reply and the keep-alive out together in one write.
    standin->HoldWrites();
    StartClient(tunnelPort, QString::number(port), tunnelPort);
    Ask(1);

    QTRY_COMPARE(standin->tunnelRequests.size(), 1);
    // The CONNECT names the host and 47624, the first of the built-in ports, and not the tunnel
    // port.
    QCOMPARE(standin->tunnelRequests.at(0), QByteArray("CONNECT 127.0.0.1:47624 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Frames may follow the proxy's reply in the same write.
    standin->SendKeepAlive();
    standin->Flush();
    // The numbered request is echoed from here on, whether it came through the tunnel or by the
    // direct fallback.
    standin->echoCommands << ZevraHostPacket::DownloadSlotCommand;
    QTRY_COMPARE(Numbered().size(), 1);
    QTRY_COMPARE(answers, QList<qint32>({ 1 }));
    // The keep-alive that came with the proxy reply is echoed only through the tunnel; on a failed
    // tunnel the client uses the direct port, stores it and makes a second connection.
    QTRY_COMPARE(standin->keepAliveEchoes, through ? 1 : 0);
    QCOMPARE(folder->settings()->value("Connection/LSPort").toInt(), int(through ? tunnelPort : port));
    QCOMPARE(standin->connectionsAccepted, through ? 1 : 2);
}

QTEST_MAIN(HostProtocolTest)
#include "tst_hostprotocol.moc"
