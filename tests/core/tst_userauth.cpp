// The login: stored credentials, the form scrambler, the web login.
#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/UserAuth.h"
#include "standin/StandinWebSite.h"
#include "support/ClosedPort.h"
#include "support/ProgramState.h"
#include "support/TestDataFolder.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// A stored-credential text holding `plain` as this machine would encipher it.
QString storedText(QByteArray plain, const QByteArray &machine = TestMachineHash)
{
    plain.append(QByteArray(32 - plain.size() % 32, '\0'));
    return QString::fromLatin1(AesCbc::Encrypt(machine.toHex(), QByteArray(16, '\0'), plain).toBase64());
}

// Serialises the login and then the password, which must already be in rot13 form. The tests pass
// "frperg", and the round trip gives back "secret".
QByteArray record(const QString &login, const QString &rot13Password)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << login << rot13Password;
    return data;
}
} // namespace

// Registering the type lets a QList of interfaces be a QTest data column that QFETCH can read.
Q_DECLARE_METATYPE(UserAuth::Interface)

class UserAuthTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedCredentialsRoundTrip_data();
    void storedCredentialsRoundTrip();
    void malformedStoredTextsGiveNothing_data();
    void malformedStoredTextsGiveNothing();
    void constructorsShareTheProcessCredentials();
    void hardwareIdentity();
    void hardwareIdFilter_data();
    void hardwareIdFilter();

    void scramblerSizes_data();
    void scramblerSizes();
    void scramblerKnownAnswer();

    void webLogin_data();
    void webLogin();
    void webLoginFailures_data();
    void webLoginFailures();
    void webLoginWaitIsBounded();

private:
    // A fresh folder for each test, so settings written by one test never reach the next.
    std::unique_ptr<TestDataFolder> folder;
    std::unique_ptr<StandinWebSite> site;
};

// The settings written here are the web site address, which is known only after Listen succeeds,
// and a 3000 ms login wait. Presetting the hardware digest means constructors keep the known
// digest instead of examining this machine.
void UserAuthTest::init()
{
    folder = std::make_unique<TestDataFolder>();
    ResetProgramState();
    Global::UserAccount.hardwareHash = TestMachineHash;
    site = std::make_unique<StandinWebSite>();
    QVERIFY(site->Listen());
    folder->settings()->setValue("Connection/WebSite", site->Url().toString());
    folder->settings()->setValue("Connection/WebLoginTimeout", 3000);
}

// Torn down in reverse order of creation: the web site goes before the folder whose settings point
// at it.
void UserAuthTest::cleanup()
{
    site.reset();
    folder.reset();
}

void UserAuthTest::storedCredentialsRoundTrip_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "jan"
                           << "Secret-123";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Łukasz żółw") << QString::fromUtf8("пароль ✓");
    // Logins of 70 and passwords of 90 characters span several cipher blocks.
    QTest::newRow("long") << QString(70, 'l') << QString(90, 'P');
}

void UserAuthTest::storedCredentialsRoundTrip()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    const QString text = UserAuth(login, password).Encrypt();
    // The password must not appear in clear in the text, and the decoded bytes must fill whole
    // 32-byte blocks.
    QVERIFY(!text.contains(password));
    QCOMPARE(QByteArray::fromBase64(text.toLatin1()).size() % 32, 0);
    UserAuth back(text);
    QCOMPARE(back.login, login);
    QCOMPARE(back.password, password);
}

void UserAuthTest::malformedStoredTextsGiveNothing_data()
{
    QTest::addColumn<QString>("text");
    // Each row below spoils one detail of this good record. The record is hex text, which the
    // stored text enciphers.
    const QByteArray good = record("jan", "frperg").toHex();
    QTest::newRow("empty") << QString();
    // 16 Base64 characters decode to 12 bytes, which is not a whole number of cipher blocks.
    QTest::newRow("not Base64 of blocks") << "bm90IGEgY2lwaGVy";
    // One extra hex digit leaves half a byte.
    QTest::newRow("odd length") << storedText(good + "0");
    QTest::newRow("uppercase") << storedText(good.toUpper());
    QTest::newRow("not hex") << storedText(good.left(good.size() - 2) + "zz");
    // Dropping 4 hex digits cuts the last 2 bytes of the serialised password.
    QTest::newRow("record cut short") << storedText(good.left(good.size() - 4));
    // Enciphered with another digest, so this machine's key cannot read it.
    QTest::newRow("other machine") << storedText(good, QByteArray(16, 'x'));
}

void UserAuthTest::malformedStoredTextsGiveNothing()
{
    QFETCH(QString, text);
    // The fields start filled, so the test sees that Decrypt clears them rather than keeping the
    // old values.
    UserAuth auth("old", "values");
    auth.Decrypt(text);
    QCOMPARE(auth.login, QString());
    QCOMPARE(auth.password, QString());
}

void UserAuthTest::constructorsShareTheProcessCredentials()
{
    const QString text = storedText(record("jan", "frperg").toHex());
    UserAuth stored(text);
    QCOMPARE(stored.password, QString("secret"));
    // The text constructor records its text in the process-wide data, and the default constructor
    // below reads its credentials back from there.
    QCOMPARE(Global::InternalUserData, text);
    UserAuth current;
    QCOMPARE(current.login, QString("jan"));
    QCOMPARE(current.password, QString("secret"));
}

void UserAuthTest::hardwareIdentity()
{
    // The machine is examined once: the digest already known is kept.
    QCOMPARE(UserAuth("a", "b").hardwareHash, TestMachineHash);

    // With the digest cleared, GetHardwareID has to build the identity and derive the digest
    // itself.
    Global::UserAccount.hardwareHash.clear();
    UserAuth auth("a", "b");
    const QString id = auth.GetHardwareID();
    QVERIFY(id.startsWith("Unknownvendor"));
    QVERIFY(!id.contains(' '));
    // The digest is the MD5 of the identity's UTF-8 bytes, and it is copied back into the
    // process-wide account.
    QCOMPARE(auth.hardwareHash, QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5));
    QCOMPARE(Global::UserAccount.hardwareHash, auth.hardwareHash);
}

void UserAuthTest::hardwareIdFilter_data()
{
    using Flag = QNetworkInterface::InterfaceFlag;
    QTest::addColumn<QList<UserAuth::Interface>>("interfaces");
    QTest::addColumn<QString>("id");

    // A usable interface must be both up and running; a row with only IsRunning is skipped.
    const QNetworkInterface::InterfaceFlags up = Flag::IsUp | Flag::IsRunning;
    // In order, the fields are name, shown name, hardware address, flags, valid and has-addresses;
    // the skip rows below change exactly one each.
    const UserAuth::Interface good { "eth0", "Ethernet", "AA:BB:CC:00:11:22", up, true, true };
    // Copies the good interface and applies one change, so each row differs from it in a single
    // field.
    const auto with = [&](const std::function<void(UserAuth::Interface &)> &change) {
        UserAuth::Interface changed = good;
        change(changed);
        return changed;
    };
    const UserAuth::Interface second { "wlan0", "Wi-Fi", "01:02:03:04:05:06", up, true, true };

    QTest::newRow("none") << QList<UserAuth::Interface>() << "Unknownvendor";
    // Colons are dropped: "AA:BB:CC:00:11:22" becomes "AABBCC001122".
    QTest::newRow("one") << QList<UserAuth::Interface> { good } << "UnknownvendorAABBCC001122";
    // Addresses are joined in list order, not sorted, so wlan0's comes first.
    QTest::newRow("two, in order") << QList<UserAuth::Interface> { second, good }
                                   << "Unknownvendor010203040506AABBCC001122";
    const QList<QPair<QString, UserAuth::Interface>> skipped = {
        { "down", with([](UserAuth::Interface &i) { i.flags = Flag::IsRunning; }) },
        { "loopback", with([&](UserAuth::Interface &i) { i.flags = up | Flag::IsLoopBack; }) },
        { "not valid", with([](UserAuth::Interface &i) { i.valid = false; }) },
        { "no addresses", with([](UserAuth::Interface &i) { i.hasAddresses = false; }) },
        { "no hardware address", with([](UserAuth::Interface &i) { i.hardwareAddress.clear(); }) },
        { "Kaspersky in the name", with([](UserAuth::Interface &i) { i.name = "kaspersky0"; }) },
        { "Bluetooth in the shown name", with([](UserAuth::Interface &i) { i.humanReadableName = "BLUETOOTH PAN"; }) },
        { "VMware", with([](UserAuth::Interface &i) { i.name = "vmnet1 (VMware)"; }) },
    };
    // Each skipped interface is listed before the good second one, so the expected identity holds
    // only the second's address.
    for (const auto &row : skipped)
        QTest::newRow(qPrintable(row.first))
            << QList<UserAuth::Interface> { row.second, second } << "Unknownvendor010203040506";
    // Spaces are removed as well as colons: "AA BB:CC" gives "AABBCC".
    QTest::newRow("spaces removed") << QList<UserAuth::Interface> {
        with([](UserAuth::Interface &i) { i.hardwareAddress = "AA BB:CC"; })
    } << "UnknownvendorAABBCC";
}

void UserAuthTest::hardwareIdFilter()
{
    QFETCH(QList<UserAuth::Interface>, interfaces);
    QTEST(UserAuth::HardwareID(interfaces), "id");
}

void UserAuthTest::scramblerSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("scrambled");
    QTest::addColumn<int>("seed");
    // Sizes round up to whole 8-byte blocks, with a full block added when already aligned, plus
    // one key block. So 0 gives 8+8=16, 5 gives 16, 8 gives 16+8=24, and 17 gives 24+8=32.
    QTest::newRow("empty") << 0 << 16 << 203;
    QTest::newRow("5 bytes") << 5 << 16 << 203;
    QTest::newRow("8 bytes") << 8 << 24 << 203;
    QTest::newRow("17 bytes, seed wraps") << 17 << 32 << 254;
}

void UserAuthTest::scramblerSizes()
{
    QFETCH(int, size);
    QFETCH(int, scrambled);
    QFETCH(int, seed);
    QByteArray data(size, Qt::Uninitialized);
    // Since 37 is odd, the bytes are distinct for sizes up to 256, so a misplaced byte shows.
    for (int i = 0; i < size; ++i)
        data[i] = char(37 * i + 11);
    const QByteArray out = UserAuth::my_crypt(data, true, quint8(seed));
    QCOMPARE(out.size(), scrambled);
    // The key byte is the seed plus one for each block before the last. For seed 254 and 4 blocks,
    // 254+3=257 wraps to 1.
    const char lastKey = char(quint8(seed + scrambled / 8 - 1));
    QCOMPARE(out.right(8), QByteArray(8, lastKey));
    // Unscrambling pads and adds a block in turn: its own blocks beyond the
    // scrambled ones are not part of the data.
    const QByteArray back = UserAuth::my_crypt(out, false, quint8(seed));
    QCOMPARE(back.left(size), data);
    // The padding bytes the scrambler added come back as zeros.
    QCOMPARE(back.mid(size, scrambled - size), QByteArray(scrambled - size, '\0'));
}

void UserAuthTest::scramblerKnownAnswer()
{
    // Bit 0 of byte 0 becomes bit 7 of byte 7.
    QCOMPARE(UserAuth::my_crypt("\x01", true, 0).toHex(),
        QByteArray("0000000000000080"
                   "0101010101010101"));
    // The inverse moves bit 7 of byte 7 back to bit 0 of byte 0.
    QCOMPARE(UserAuth::my_crypt(QByteArray::fromHex("0000000000000080"), false, 0).left(8).toHex(),
        QByteArray("0100000000000000"));
}

void UserAuthTest::webLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sentLogin");
    QTest::addColumn<QString>("sentPassword");
    // The scrambled "correct horse" has a "+" in its Base64 form.
    QTest::newRow("stored account") << "jan"
                                    << "correct horse"
                                    << "jan"
                                    << "correct horse";
    // "&", "=" and "+" must be escaped in the form body, or the site would split the fields
    // wrongly.
    QTest::newRow("non-ASCII") << QString::fromUtf8("Łukasz&=+") << QString::fromUtf8("zażółć")
                               << QString::fromUtf8("Łukasz&=+") << QString::fromUtf8("zażółć");
    // With nothing stored, the login falls back to the Anonymous account.
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << "Anonymous"
                                    << "Quiltwork";
}

void UserAuthTest::webLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, sentLogin);
    QFETCH(QString, sentPassword);
    // Credentials are stored only for rows that have a login, so the fallback row runs with none
    // stored by this test.
    if (!login.isEmpty())
        Global::InternalUserData = UserAuth(login, password).Encrypt();
    site->AddAccount(sentLogin, sentPassword);

    const QString guid = UserAuth::GenerateCookie();
    QCOMPARE(guid.size(), 64);
    // Exactly one form is posted for each call.
    QCOMPARE(site->loginForms.size(), 1);
    const StandinWebSite::LoginForm form = site->loginForms.first();
    QCOMPARE(form.contentType, QByteArray("application/x-www-form-urlencoded"));
    QVERIFY(form.body.startsWith("login="));
    // The password travels in the encpass field, not in clear; the site's decoded form must still
    // match the expected account.
    QVERIFY(form.body.contains("&encpass="));
    QCOMPARE(form.login, sentLogin);
    QCOMPARE(form.password, sentPassword);
}

void UserAuthTest::webLoginFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("guid");
    // 60 letters plus "-b1C" make exactly 64 bytes; the "tail" beyond them is dropped.
    const QByteArray long64 = QByteArray(60, 'a') + "-b1C" + "tail";
    QTest::newRow("short guid") << 200 << QByteArray("abc-123") << "abc-123";
    QTest::newRow("first 64 bytes") << 200 << long64 << QString(long64.left(64));
    // The answer is cut at the first zero byte.
    QTest::newRow("up to a zero byte") << 200 << QByteArray("abc\0def", 7) << "abc";
    // HTML, spaces, line ends and an empty body are all refused and give an empty string.
    QTest::newRow("HTML page") << 200 << QByteArray("<html>Wrong password</html>") << "";
    QTest::newRow("not a guid") << 200 << QByteArray("abc def") << "";
    QTest::newRow("line end") << 200 << QByteArray("abc\n") << "";
    QTest::newRow("empty") << 200 << QByteArray() << "";
    // Any status other than 200 gives nothing, even with a well-formed body.
    QTest::newRow("server error") << 500 << QByteArray("abc-123") << "";
    QTest::newRow("not found") << 404 << QByteArray("abc-123") << "";
}

void UserAuthTest::webLoginFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    // Overrides the site's normal login answer for this row.
    site->SetLoginAnswer(status, answer);
    QTEST(UserAuth::GenerateCookie(), "guid");
}

void UserAuthTest::webLoginWaitIsBounded()
{
    site->AddAccount("Anonymous", "Quiltwork");
    // The silent site accepts the request but never answers, so only the timeout ends the wait.
    site->silent = true;
    // The 200 ms wait is taken from settings on this call, overriding the 3000 ms set in init.
    folder->settings()->setValue("Connection/WebLoginTimeout", 200);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(UserAuth::GenerateCookie(), QString());
    // Half the default wait of 30 s: a busy machine may stretch the 200 ms
    // a good deal, but not so far.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));

    // Nobody listening at all.
    folder->settings()->setValue("Connection/WebSite", QString("http://127.0.0.1:%1").arg(ClosedPort()));
    // A refused connection must also end with an empty string rather than an endless wait.
    QCOMPARE(UserAuth::GenerateCookie(), QString());
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(UserAuthTest)
#include "tst_userauth.moc"
