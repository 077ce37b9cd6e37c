// Host packets, their cipher, and the host-server client against the
// stand-in host server.
#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/HostCrypto.h"
#include "core/ZevraHostPacket.h"
#include "support/TestDataFolder.h"

#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <optional>

namespace {
QByteArray BigEndianDouble(double value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray BigEndian32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A message assembled field by field: the fill, the trailer with its
// offsets, the reversal and the scaled reversal length.
struct HandMessage
{
    QByteArray plain = "hello";
    char variant = 'c';
    qint32 a = 3;
    qint32 b = 5;
    qint32 fill = 27;
    int reversed = 4;
    std::optional<double> scaled; // instead of the scaled reversal length

    QByteArray Build() const
    {
        QByteArray padded = plain + QByteArray(qMax(0, 32 - plain.size() % 32), 'A');
        QByteArray key = HostCrypto::PrepareKey(b, a, 'c');
        QByteArray message = AesCbc::Encrypt(key, QByteArray(16, '\0'), padded);
        message += char(variant) + BigEndian32(fill) + BigEndian32(a + 7) + BigEndian32(b + 12);
        std::reverse(message.begin(), message.begin() + reversed);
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

    explicit OpenedMessage(QByteArray message)
    {
        reversed = int(std::round(qFromBigEndian<double>(message.constData() + message.size() - 8) * 2.654321012345679));
        message.chop(8);
        std::reverse(message.begin(), message.begin() + reversed);
        const char *trailer = message.constData() + message.size() - 13;
        variant = trailer[0];
        fill = qFromBigEndian<qint32>(trailer + 1);
        a = qFromBigEndian<qint32>(trailer + 5) - 7;
        b = qFromBigEndian<qint32>(trailer + 9) - 12;
        message.chop(13);
        padded = AesCbc::Decrypt(HostCrypto::PrepareKey(b, a, uchar(variant)), QByteArray(16, '\0'), message);
    }
};
} // namespace

class HostProtocolTest : public QObject
{
    Q_OBJECT

private slots:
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

private:
    std::unique_ptr<TestDataFolder> folder;
};

void HostProtocolTest::init()
{
    folder = std::make_unique<TestDataFolder>();
    Global::UserAccount = Account();
}

void HostProtocolTest::cleanup()
{
    folder.reset();
}

void HostProtocolTest::requestHeaderBytes()
{
    ZevraHostPacket before(ZevraHostPacket::LoginCommand);
    QCOMPARE(before.flags, 3);
    QVERIFY(!before.uuid.isNull());
    QCOMPARE(before.data.size(), 30);
    QCOMPARE(before.data.left(1), QByteArray::fromHex("09"));
    QCOMPARE(before.data.mid(1, 16), before.uuid.toRfc4122());
    QCOMPARE(before.data.mid(17).toHex(), QByteArray("013fffd70a4000000000000000"));

    Global::UserAccount.id = 0x01020304;
    ZevraHostPacket after(ZevraHostPacket::AdShownCommand);
    after << qint16(7);
    QCOMPARE(after.data.mid(17).toHex(), QByteArray("0b3fffd70a40000000010203040007"));
    QVERIFY(after.uuid != before.uuid);
}

void HostProtocolTest::packetCopiesReadFromTheStart()
{
    const QUuid id = QUuid::createUuid();
    ZevraHostPacket received;
    received.data = id.toRfc4122() + BigEndian32(42) + BigEndian32(43);

    qint32 first = 0;
    received >> first;
    QCOMPARE(received.uuid, id);
    QCOMPARE(first, 42);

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

    for (int i = 0; i < 50; ++i) {
        const QByteArray message = HostCrypto::Encrypt(plain);
        QCOMPARE(message.size(), size);
        const OpenedMessage opened(message);
        QVERIFY(opened.variant >= 'a' && opened.variant <= 'j');
        QCOMPARE(opened.fill, fill);
        QVERIFY(opened.a >= 1 && opened.a <= 249);
        QVERIFY(opened.b >= 1 && opened.b <= 249);
        QVERIFY(opened.reversed >= 2 && opened.reversed <= message.size() - 8 - 3);
        QCOMPARE(opened.padded.left(plain.size()), plain);
        for (char c : opened.padded.mid(plain.size()))
            QVERIFY2(c != '\0' && uchar(c) != 255 && !(c >= '0' && c <= '9'), "fill byte out of range");
        QCOMPARE(HostCrypto::Decrypt(message), plain);
    }
}

void HostProtocolTest::everyVariantRoundTrips()
{
    const QByteArray plain = "round trip through every variant";
    QSet<char> seen;
    QByteArray previous;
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
    HandMessage hand;
    QCOMPARE(HostCrypto::Decrypt(hand.Build()), QByteArray("hello"));

    // The reversal may cover the whole message but the double.
    hand.reversed = 32 + 13;
    QCOMPARE(HostCrypto::Decrypt(hand.Build()), QByteArray("hello"));

    hand.plain.clear();
    hand.fill = 32;
    QCOMPARE(HostCrypto::Decrypt(hand.Build()), QByteArray());
}

void HostProtocolTest::decryptRejects_data()
{
    QTest::addColumn<QByteArray>("message");

    const HandMessage good;
    auto with = [&](auto change) {
        HandMessage hand = good;
        change(hand);
        return hand.Build();
    };

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("8 bytes") << BigEndianDouble(1.0);
    QTest::newRow("9 bytes") << QByteArray("x") + BigEndianDouble(0.3);
    QTest::newRow("zero reversal") << with([](HandMessage &h) { h.scaled = 0.0; });
    QTest::newRow("negative reversal") << with([](HandMessage &h) { h.scaled = -1.5; });
    QTest::newRow("reversal past the end") << with([](HandMessage &h) { h.scaled = 1e9; });
    QTest::newRow("reversal NaN") << with([](HandMessage &h) { h.scaled = std::nan(""); });
    QTest::newRow("no room for trailer") << QByteArray(12, 'q') + BigEndianDouble(1 / 2.654321012345679);
    QTest::newRow("only a trailer") << QByteArray("c") + BigEndian32(1) + BigEndian32(8) + BigEndian32(13)
                                               + BigEndianDouble(1 / 2.654321012345679);
    QTest::newRow("not whole blocks") << [&] {
        QByteArray m = good.Build();
        return m.mid(3);
    }();
    QTest::newRow("fill 0") << with([](HandMessage &h) { h.fill = 0; });
    QTest::newRow("fill 33") << with([](HandMessage &h) { h.fill = 33; });
    QTest::newRow("variant k") << with([](HandMessage &h) { h.variant = 'k'; });
    QTest::newRow("variant before a") << with([](HandMessage &h) { h.variant = '`'; });
}

void HostProtocolTest::decryptRejects()
{
    QFETCH(QByteArray, message);
    QCOMPARE(HostCrypto::Decrypt(message), QByteArray());
}

void HostProtocolTest::keysFollowVariantIntegersAndSeed()
{
    QSet<QByteArray> keys;
    for (char v = 'a'; v <= 'j'; ++v) {
        const QByteArray key = HostCrypto::PrepareKey(5, 3, uchar(v));
        QCOMPARE(key.size(), 32);
        QCOMPARE(HostCrypto::PrepareKey(5, 3, uchar(v)), key);
        keys.insert(key);
    }
    QCOMPARE(keys.size(), 10);
    QVERIFY(HostCrypto::PrepareKey(3, 5, 'a') != HostCrypto::PrepareKey(5, 3, 'a'));
    QVERIFY(HostCrypto::PrepareKey(5, 3, 'k').isEmpty());
    QVERIFY(HostCrypto::PrepareKey(5, 3, 0).isEmpty());

    const QByteArray builtIn = HostCrypto::PrepareKey(5, 3, 'a');
    folder->settings()->setValue("Crypto/HostKeySeed", "00112233");
    QVERIFY(HostCrypto::PrepareKey(5, 3, 'a') != builtIn);
}

QTEST_MAIN(HostProtocolTest)
#include "tst_hostprotocol.moc"
