// Hashcode texts: reading both payload kinds, writing, editing, finding
// hashcodes in free text and wrapping them for display.
#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/KeyDerivation.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "standin/HashcodeMaker.h"
#include "support/ProgramState.h"
#include "support/TestDataFolder.h"
#include "transfer/Hashcode.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <ctime>
#include <functional>
#include <limits>
#include <memory>

// Registers HashcodeMaker as a metatype so it can be a column type in QTest::addColumn and be read
// back with QFETCH.
Q_DECLARE_METATYPE(HashcodeMaker)

namespace {
// Replaces the key block of a hashcode text by one that carries `keyText`.
QString WithKeyText(const QString &text, const QByteArray &keyText)
{
    // Padding is stripped, so any base64 text length yields a block without '=' characters.
    QString block = QString::fromLatin1(keyText.toBase64()).remove(QLatin1Char('='));
    // ROT13, then reversal, then '+' written as '-': the same steps, in the same order, that a
    // well-formed key block shows in these texts.
    block = Hashcode::StringReverse(Tools::instance()->Rot13(block)).replace(QLatin1Char('+'), QLatin1Char('-'));
    QString result = text;
    // Every span from a comma to the next dot is replaced, so a text with one key block ends up
    // with exactly the new block in its place.
    result.replace(QRegularExpression(QStringLiteral(",[^.]*\\.")), QLatin1Char(',') + block + QLatin1Char('.'));
    return result;
}
} // namespace

// Data-driven Qt test: each name_data slot fills the rows that QTest then runs through the slot of
// the same name, one row at a time.
class HashcodeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void encryptRoundTrip_data();
    void encryptRoundTrip();
    void encryptNeedsNineDigits();
    void editKeepsKeyMaterialAndUploader();
    void payloads_data();
    void payloads();
    void rejected_data();
    void rejected();
    void oddButReadable_data();
    void oddButReadable();
    void damagedStreamPayloadsReadAsAStreamReadsThem_data();
    void damagedStreamPayloadsReadAsAStreamReadsThem();
    void keyConstructionsComeFromSettings();
    void passwordDigest_data();
    void passwordDigest();
    void copiesRederiveFromText();
    void match_data();
    void match();
    void readable_data();
    void readable();
    void readableLongHashcode();

private:
    // Lives from initTestCase to cleanupTestCase, so the _data slots, which run before any init(),
    // still have settings to read keys from.
    std::unique_ptr<TestDataFolder> m_sandbox;
    // Made anew for each test function; keyConstructionsComeFromSettings writes secrets into its
    // settings, and they are gone for the next test.
    std::unique_ptr<TestDataFolder> m_data;
};

void HashcodeTest::initTestCase()
{
    // The rows of the tables are made before any init(): they too parse
    // hashcodes with the keys from the settings.
    m_sandbox.reset(new TestDataFolder);
}

void HashcodeTest::cleanupTestCase()
{
    m_sandbox.reset();
}

void HashcodeTest::init()
{
    // A fresh folder per test keeps a secret changed by one test from reaching the next.
    m_data.reset(new TestDataFolder);
    ResetProgramState();
    // Encrypt records the current login as uploader; several tests switch login later to show that
    // the uploader comes from the text instead.
    Global::UserAccount.login = QStringLiteral("owner");
}

void HashcodeTest::cleanup()
{
    m_data.reset();
}

// The digits column holds the last nine ASCII digits of the remote name's final part, which the
// key is expected to end with; e.g. "dir.7/file-555000111" gives "555000111", and the folder's 7
// plays no part.
void HashcodeTest::encryptRoundTrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<int>("serverId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("digits");

    QTest::newRow("ascii") << "report.pdf" << qint64(1) << "files/123456789" << 1 << QString()
                           << QByteArray("123456789");
    QTest::newRow("non-ascii name") << QStringLiteral("Żółw – файл 日本 😀.mkv") << qint64(734003200)
                                    << "a/b/x000000001.bin" << 12 << QString() << QByteArray("000000001");
    // Five tebibytes is 5 * 2^40 = 5497558138880, far past the 32-bit range, so the size field
    // must keep all 64 bits.
    QTest::newRow("large size, password") << "disk.img" << qint64(5) * 1024 * 1024 * 1024 * 1024 << "s/987654321" << 250
                                          << "secret" << QByteArray("987654321");
    QTest::newRow("largest size, non-ascii password")
        << "max" << std::numeric_limits<qint64>::max() << "dir.7/file-555000111" << 0 << QStringLiteral("пароль")
        << QByteArray("555000111");
}

void HashcodeTest::encryptRoundTrip()
{
    QFETCH(QString, fileName);
    QFETCH(qint64, fileSize);
    QFETCH(QString, remoteName);
    QFETCH(int, serverId);
    QFETCH(QString, password);
    QFETCH(QByteArray, digits);

    Hashcode upload;
    upload.fileName = fileName;
    upload.fileSize = fileSize;
    upload.remoteName = remoteName;
    upload.serverId = serverId;
    upload.keyModifier = 77123;
    upload.passwordHash = password.isEmpty() ? QByteArray() : Hashcode::PasswordDigest(password);
    // Encrypt both returns the text and stores it in upload.text, which the next comparisons rely
    // on.
    const QString text = upload.Encrypt();

    QVERIFY(!text.isEmpty());
    QCOMPARE(upload.text, text);
    // A text starts with "<-h" and ends with five fixed characters: key letter a to c, padding
    // digit 0 to 2, the variant 'd', then "->".
    QVERIFY2(QRegularExpression(QStringLiteral("^<-h[A-Za-z0-9/.,=-]+[abc][012]d->$")).match(text).hasMatch(),
        qPrintable(text));
    // Match must find exactly this one text when it is surrounded by ordinary words.
    QCOMPARE(Hashcode::Match(QStringLiteral("see ") + text + QStringLiteral(" here")), QStringList { text });

    // With the login changed before reading, the uploader compared below can only have come from
    // the text.
    Global::UserAccount.login = QStringLiteral("someone else");
    Hashcode read;
    // Decrypt must accept leading blanks, a trailing newline and the CRLF breaks that Readable
    // inserts into long texts.
    QVERIFY(read.Decrypt(QStringLiteral("  ") + Hashcode::Readable(text) + QStringLiteral("\n")));
    QCOMPARE(read.text, text);
    QCOMPARE(read.fileName, fileName);
    QCOMPARE(read.fileSize, fileSize);
    QCOMPARE(read.remoteName, remoteName);
    QCOMPARE(read.serverId, serverId);
    QCOMPARE(read.keyModifier, 77123);
    QCOMPARE(read.passwordHash, upload.passwordHash);
    QCOMPARE(read.uploader, QStringLiteral("owner"));
    QCOMPARE(read.variant, 'd');
    QCOMPARE(read.fileKey, upload.fileKey);
    QCOMPARE(read.fileIv, upload.fileIv);
    QCOMPARE(read.fileKey.right(9), digits);
    // The IV begins with the key modifier as four big-endian bytes: 77123 is 0x00012D43.
    QCOMPARE(read.fileIv.left(4), QByteArray::fromHex("00012d43"));
    if (password.isEmpty()) {
        QVERIFY(read.passwordHash.isEmpty());
    } else {
        // The digest rule: MD5 of the reversed ROT13 of the password.
        QCOMPARE(read.passwordHash.size(), 16);
        QCOMPARE(read.passwordHash,
            QCryptographicHash::hash(
                Hashcode::StringReverse(Tools::instance()->Rot13(password)).toLocal8Bit(), QCryptographicHash::Md5));
    }

    // Every upload gets its own key material and text.
    Hashcode second;
    second.fileName = fileName;
    second.fileSize = fileSize;
    second.remoteName = remoteName;
    second.keyModifier = 77123;
    QVERIFY(second.Encrypt() != text);
    // Only the first 23 of the 32 key bytes are compared: the last nine are the remote name's
    // digits, which both uploads share.
    QVERIFY(second.fileKey.left(23) != upload.fileKey.left(23));
}

void HashcodeTest::encryptNeedsNineDigits()
{
    Hashcode hashcode;
    hashcode.fileName = QStringLiteral("a");
    hashcode.fileSize = 10;
    hashcode.keyModifier = 5;
    hashcode.remoteName = QStringLiteral("123456789/abc12345678"); // the folder's digits do not count
    // The final part "abc12345678" holds only eight digits, so Encrypt refuses and leaves text
    // empty.
    QVERIFY(hashcode.Encrypt().isEmpty());
    QVERIFY(hashcode.text.isEmpty());

    // Ten digits are written with the last nine as key bytes, but a reader
    // wants exactly nine.
    hashcode.remoteName = QStringLiteral("f/1234567890");
    const QString text = hashcode.Encrypt();
    QVERIFY(!text.isEmpty());
    // From ten digits the last nine are used: "1234567890" gives "234567890".
    QCOMPARE(hashcode.fileKey.right(9), QByteArray("234567890"));
    // The text is written, yet neither the constructor nor Decrypt accepts it, so an upload with
    // ten digits cannot be read back.
    QVERIFY(!Hashcode(text).Decrypt(text));

    // Only ASCII digits count, also in a name that is not well-formed
    // UTF-16, and the key keeps its size.
    hashcode.text.clear();
    hashcode.remoteName = QStringLiteral("f/12345678") + QChar(0xD800);
    // Eight digits and a lone high surrogate are still only eight digits, so this is refused too.
    QVERIFY(hashcode.Encrypt().isEmpty());
    // Even a refused Encrypt leaves the key at its full size.
    QCOMPARE(hashcode.fileKey.size(), Hashcode::FileKeySize);
    // The lone surrogates are skipped and the digits 1234 and 56789 join into the nine digits
    // 123456789.
    hashcode.remoteName = QStringLiteral("f/1234") + QChar(0xDC00) + QStringLiteral("56789") + QChar(0xD800);
    const QString lone = hashcode.Encrypt();
    QVERIFY(!lone.isEmpty());
    QCOMPARE(hashcode.fileKey.size(), Hashcode::FileKeySize);
    QCOMPARE(hashcode.fileKey.right(9), QByteArray("123456789"));
    Hashcode read;
    QVERIFY(read.Decrypt(lone));
    QCOMPARE(read.fileKey, hashcode.fileKey);
}

void HashcodeTest::editKeepsKeyMaterialAndUploader()
{
    Hashcode upload;
    upload.fileName = QStringLiteral("holiday.jpg");
    upload.fileSize = 40000;
    upload.remoteName = QStringLiteral("up/424242424");
    upload.keyModifier = 9;
    const QString original = upload.Encrypt();
    const QByteArray data(4096, 'z');
    // Data enciphered under the first key and IV; deciphering it with the edited hashcode below
    // proves that the edit kept both.
    const QByteArray stored = AesCbc::Encrypt(upload.fileKey, upload.fileIv, data);

    // The owner renames the file and sets a password under another login.
    Global::UserAccount.login = QStringLiteral("moderator");
    // Built from the text, so the following Encrypt reuses the key material read from it rather
    // than making new material.
    Hashcode edited(original);
    edited.fileName = QStringLiteral("renamed.jpg");
    edited.passwordHash = Hashcode::PasswordDigest(QStringLiteral("pw"));
    const QString changed = edited.Encrypt();
    QVERIFY(!changed.isEmpty());
    QVERIFY(changed != original);

    Hashcode read;
    QVERIFY(read.Decrypt(changed));
    QCOMPARE(read.fileName, QStringLiteral("renamed.jpg"));
    QCOMPARE(read.passwordHash, Hashcode::PasswordDigest(QStringLiteral("pw")));
    // The uploader stays "owner" although the login is now "moderator".
    QCOMPARE(read.uploader, QStringLiteral("owner"));
    QCOMPARE(AesCbc::Decrypt(read.fileKey, read.fileIv, stored), data);

    // An older text-payload hashcode keys its file by other means, which a
    // new text cannot carry: it is left as it was.
    for (char variant : { 'a', 'b', 'c' }) {
        const QString older = HashcodeMaker::ForFile(QStringLiteral("old.txt"), 300, 3, variant).Text();
        Hashcode old(older);
        old.fileName = QStringLiteral("renamed.txt");
        // Encrypt refuses such a hashcode, and the checks below show that its text and variant are
        // left untouched.
        QVERIFY(old.Encrypt().isEmpty());
        QCOMPARE(old.text, older);
        QCOMPARE(old.variant, variant);
    }
}

// keyBlocksFromPayload says whether key and IV are expected from the payload (stream variants) or
// zero-filled (text variants a, b and c).
void HashcodeTest::payloads_data()
{
    QTest::addColumn<HashcodeMaker>("maker");
    QTest::addColumn<QByteArray>("passwordHash");
    QTest::addColumn<bool>("keyBlocksFromPayload");

    const QByteArray digest = Hashcode::PasswordDigest(QStringLiteral("open sesame"));
    const QString name = QStringLiteral("Ünïcode name.txt");
    HashcodeMaker maker = HashcodeMaker::ForFile(name, 123456, 4, 'a');
    maker.passwordHash = digest; // variant 'a' has no password part
    // Variant 'a' is expected to read back no password although the maker holds a digest.
    QTest::newRow("a") << maker << QByteArray() << false;
    maker.variant = 'b'; // stores the server id one lower
    QTest::newRow("b") << maker << digest << false;
    maker.variant = 'c';
    QTest::newRow("c") << maker << digest << false;
    maker.passwordHash.clear();
    QTest::newRow("c without password") << maker << QByteArray() << false;
    maker = HashcodeMaker::ForFile(name, 123456, 4, 'd');
    maker.passwordHash = digest;
    QTest::newRow("d") << maker << digest << true;
    // A letter past 'd' is expected to read as a stream payload just like 'd'.
    maker.variant = 'q';
    QTest::newRow("later stream variant") << maker << digest << true;
    maker = HashcodeMaker::ForFile(name, 123456, 4, 'd');
    // Lone surrogates around the nine digits must not disturb the stream payload or the key made
    // from them.
    maker.remoteName = QStringLiteral("s/") + QChar(0xDC00) + QStringLiteral("123456789") + QChar(0xD800);
    QTest::newRow("lone surrogates in the remote name") << maker << QByteArray() << true;
}

void HashcodeTest::payloads()
{
    QFETCH(HashcodeMaker, maker);
    QFETCH(QByteArray, passwordHash);
    QFETCH(bool, keyBlocksFromPayload);

    // Each key letter picks its own secret from the settings, so each row is checked under all
    // three keys.
    for (char letter : { 'a', 'b', 'c' }) {
        maker.keyLetter = letter;
        const QString text = maker.Text();
        Hashcode hashcode;
        QVERIFY2(hashcode.Decrypt(text), QByteArray(1, letter).constData());
        // Kept, not copied: a start holds the text of every queued task.
        QCOMPARE(hashcode.text.constData(), text.constData());
        QCOMPARE(hashcode.variant, maker.variant);
        QCOMPARE(hashcode.fileName, maker.fileName);
        QCOMPARE(hashcode.fileSize, maker.fileSize);
        QCOMPARE(hashcode.remoteName, maker.remoteName);
        QCOMPARE(hashcode.uploader, maker.uploader);
        QCOMPARE(hashcode.keyModifier, maker.keyModifier);
        QCOMPARE(hashcode.serverId, maker.serverId);
        QCOMPARE(hashcode.passwordHash, passwordHash);
        if (keyBlocksFromPayload) {
            QCOMPARE(hashcode.fileKey, maker.FileKey());
            QCOMPARE(hashcode.fileIv, maker.FileIv());
        } else {
            // Text payloads are expected to give an all-zero 32-byte key and 16-byte IV.
            QCOMPARE(hashcode.fileKey, QByteArray(32, '\0'));
            QCOMPARE(hashcode.fileIv, QByteArray(16, '\0'));
        }
    }
}

void HashcodeTest::rejected_data()
{
    QTest::addColumn<QString>("text");

    const HashcodeMaker good = HashcodeMaker::ForFile(QStringLiteral("file.bin"), 1000, 2);
    const QString text = good.Text();
    // The unchanged text reads, so each row below fails only because of its own change.
    QVERIFY(Hashcode().Decrypt(text));

    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << " \r\n\t ";
    // Too short to hold even the "<-h" start plus the five-character end.
    QTest::newRow("four characters") << "ab->";
    QTest::newRow("no key block") << QString(text).remove(QRegularExpression(QStringLiteral(",[^.]*\\.")));
    QTest::newRow("key text without dot") << WithKeyText(text, "12345");
    QTest::newRow("key text not numbers") << WithKeyText(text, "x.y");
    // A valid block is written as p2 + 3, a dot, then p1 + 2 (see oddButReadable_data), so "3.2"
    // stands for zero in both numbers.
    QTest::newRow("zero key parameter") << WithKeyText(text, "3.2");
    // p2 is one off from its written form, giving another key under which the body does not
    // decipher.
    QTest::newRow("other key parameters")
        << WithKeyText(text, QByteArray::number(good.p2 + 4) + '.' + QByteArray::number(good.p1 + 2));
    QString other = text;
    // The fifth character from the end is the key letter; 'd' names no key, since PrepareKey
    // returns empty for it.
    other[other.size() - 5] = QLatin1Char('d');
    QTest::newRow("unknown key letter") << other;
    other = text;
    // The fourth character from the end is the padding digit, and the end pattern allows only 0 to
    // 2.
    other[other.size() - 4] = QLatin1Char('7');
    QTest::newRow("pad digit out of range") << other;
    other = text;
    // Removes the twenty characters just before the fixed five-character end.
    other.remove(other.size() - 25, 20);
    QTest::newRow("damaged body") << other;

    // Each row copies the good maker and changes one field, so the row differs from a readable
    // text in that field alone.
    const auto made = [&good](const std::function<void(HashcodeMaker &)> &change) {
        HashcodeMaker maker = good;
        change(maker);
        return maker.Text();
    };
    QTest::newRow("zero size") << made([](HashcodeMaker &m) { m.fileSize = 0; });
    QTest::newRow("negative size") << made([](HashcodeMaker &m) { m.fileSize = -5; });
    QTest::newRow("negative size, text payload") << made([](HashcodeMaker &m) {
        m.fileSize = -5;
        m.variant = 'c';
    });
    QTest::newRow("no file name") << made([](HashcodeMaker &m) { m.fileName.clear(); });
    QTest::newRow("zero key modifier") << made([](HashcodeMaker &m) { m.keyModifier = 0; });
    QTest::newRow("ten digits") << made([](HashcodeMaker &m) { m.remoteName = QStringLiteral("f/1234567890"); });
    QTest::newRow("eight digits") << made([](HashcodeMaker &m) { m.remoteName = QStringLiteral("f/12345678"); });
    // Nine digits that are all zeros are still expected to be refused.
    QTest::newRow("zero digits") << made([](HashcodeMaker &m) { m.remoteName = QStringLiteral("f/000000000"); });
    QTest::newRow("text payload without digits") << made([](HashcodeMaker &m) {
        m.remoteName = QStringLiteral("123/abc");
        m.variant = 'a';
    });
    // Eight digits and a lone surrogate are nine characters, not nine digits.
    QTest::newRow("lone surrogate for a digit")
        << made([](HashcodeMaker &m) { m.remoteName = QStringLiteral("f/12345678") + QChar(0xD800); });
    // Numbers whose stored offsets would take them past the int range.
    QTest::newRow("first key number at the int minimum") << WithKeyText(text, "-2147483648.5");
    // The second number's stored offset of 2 would take the int minimum below the int range.
    QTest::newRow("second key number at the int minimum") << WithKeyText(text, "5.-2147483648");
    // 2147483648 is one past the int maximum and cannot be read as an int.
    QTest::newRow("key number past the int range") << WithKeyText(text, "2147483648.5");
    // The server id is stored seven higher (damagedStreamPayloads subtracts 7), so max - 6 plus 7
    // overflows to the int minimum.
    QTest::newRow("server number at the int minimum") << made([](HashcodeMaker &m) {
        m.serverId = std::numeric_limits<qint32>::max() - 6; // stored as the int minimum
    });
}

void HashcodeTest::rejected()
{
    QFETCH(QString, text);
    Hashcode hashcode;
    QVERIFY(!hashcode.Decrypt(text));
    // A failed Decrypt still leaves key and IV at their declared sizes.
    QCOMPARE(hashcode.fileKey.size(), Hashcode::FileKeySize);
    QCOMPARE(hashcode.fileIv.size(), Hashcode::FileIvSize);
}

void HashcodeTest::oddButReadable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QByteArray>("fileKey");

    // The body is read backwards; the key block is moved to where reading
    // starts, so that everything else in the body comes after it.
    const HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("file.bin"), 1000, 2);
    QString text = maker.Text();
    // Position of the key block's comma, where the block starts.
    const int blockEnd = text.indexOf(QLatin1Char(','));
    // The block runs from the comma up to and including the next dot.
    const QString block = text.mid(blockEnd, text.indexOf(QLatin1Char('.'), blockEnd) - blockEnd + 1);
    // The block is removed and then put back just before the fixed five-character end; the insert
    // position uses the already shortened size.
    text.remove(blockEnd, block.size()).insert(text.size() - 5, block);
    QVERIFY(Hashcode().Decrypt(text));
    const int comma = text.size() - 5 - block.size();
    // A point halfway between the body's start (just after "<-h") and the moved block.
    const int middle = (3 + comma) / 2;
    // A '-' in the body stands for a '+', as WithKeyText writes it.
    const int dash = text.indexOf(QLatin1Char('-'), 3);
    // Returns a changed copy; a count of zero inserts without removing anything.
    const auto changed = [&text](int at, int count, const QString &by) { return QString(text).replace(at, count, by); };

    // Blanks are dropped, other characters outside base64 are skipped.
    QTest::newRow("blanks inside and around")
        << "\u00a0 \n" + changed(middle, 0, QStringLiteral(" \r\n\t")) + "\t\u3000" << true << maker.FileKey();
    QTest::newRow("other spaces around") << "\u00a0" + text + "\u3000" << true << maker.FileKey();
    // A lone surrogate is read as any other character outside base64.
    QTest::newRow("lone surrogate in the body")
        << changed(middle, 0, QString(QChar(0xD800))) << true << maker.FileKey();
    QTest::newRow("other spaces inside") << changed(middle, 0, QStringLiteral("\u00a0\v\u3000")) << true
                                         << maker.FileKey();
    // Only when the body has such a dash before the key block does this row exist.
    if (dash > 3 && dash < comma)
        QTest::newRow("'+' written as itself") << changed(dash, 1, QStringLiteral("+")) << true << maker.FileKey();
    const int padDigit = text.at(text.size() - 4).digitValue();
    // The padding digit is swapped for another in 0 to 2, e.g. 2 becomes 0, and the key still
    // reads the same.
    QTest::newRow("other padding digit") << changed(text.size() - 4, 1, QString::number((padDigit + 1) % 3)) << true
                                         << maker.FileKey();
    // Base64 is read as Qt reads it: a '=' anywhere is skipped, not taken
    // for the end; '_', Latin-1 letters and a character whose low byte is a
    // base64 letter are no part of the alphabet.
    QTest::newRow("'=' inside the body") << changed(middle, 0, QStringLiteral("=")) << true << maker.FileKey();
    // comma + 2 lies inside the moved key block.
    QTest::newRow("'=' inside the key block") << changed(comma + 2, 0, QStringLiteral("==")) << true << maker.FileKey();
    // Position 3 is just after "<-h", before the first body character.
    QTest::newRow("'=' before the body") << changed(3, 0, QStringLiteral("=")) << true << maker.FileKey();
    // Guards that the row below removes something rather than repeating the unchanged text.
    QVERIFY(text.contains(QLatin1Char('=')));
    QTest::newRow("padding dropped") << QString(text).remove(QLatin1Char('=')) << true << maker.FileKey();
    QTest::newRow("characters outside the alphabet")
        << changed(middle, 0, QStringLiteral("_!\u00e9\u00ff\u0141\u0100")) << true << maker.FileKey();
    // The key numbers are read as Qt reads numbers from text.
    const QByteArray p2 = QByteArray::number(maker.p2 + 3);
    const QByteArray p1 = QByteArray::number(maker.p1 + 2);
    for (const QByteArray &keyText : { "+" + p2 + "." + p1, p2 + ".0000000000" + p1 + ".x", " " + p2 + " .\t" + p1,
             p2 + "." + p1 + QByteArray("\0.9", 3) })
        QTest::addRow("key text \"%s\"", keyText.constData()) << WithKeyText(text, keyText) << true << maker.FileKey();
    // With only one number no key can be made; the empty key column is not compared, since the row
    // is unreadable.
    QTest::newRow("key text with one number") << WithKeyText(text, p2 + ".") << false << QByteArray();
    // Every ".<text>," block in reading order is taken out, not only the key.
    QTest::newRow("second block") << changed(middle, 0, QStringLiteral(",QRSt.")) << true << maker.FileKey();
    // Swapping the comma for 'A' leaves the block's dot with no comma, which makes the text
    // unreadable.
    QTest::newRow("dot without comma") << changed(comma, 1, QStringLiteral("A")) << false << QByteArray();
    // Unlike a lone surrogate, a surrogate pair in the body is expected to make the text
    // unreadable.
    QTest::newRow("surrogate pair in the body")
        << changed(middle, 0, QStringLiteral("\U0001F600")) << false << QByteArray();
    QTest::newRow("surrogate pair at the body's start")
        << changed(3, 0, QStringLiteral("\U0001F600")) << false << QByteArray();
}

void HashcodeTest::oddButReadable()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QByteArray, fileKey);
    Hashcode hashcode;
    // Decrypt is called on every row; the key is only compared for texts that are meant to read.
    QCOMPARE(hashcode.Decrypt(text), readable);
    // The key bytes come last: a misread end of the body still gives a name.
    if (readable)
        QCOMPARE(hashcode.fileKey, fileKey);
}

void HashcodeTest::damagedStreamPayloadsReadAsAStreamReadsThem_data()
{
    QTest::addColumn<QByteArray>("payload");

    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("name.bin"), 1000, 2);
    maker.passwordHash = Hashcode::PasswordDigest(QStringLiteral("pw"));
    const QByteArray good = maker.Payload();
    // Where the fields of the good payload begin: the name's length, the
    // size, the remote name, the uploader, the two numbers, the password
    // and the key bytes.
    const int size = 4 + 2 * maker.fileName.size();
    // fileName is a 4-byte length plus 2 bytes per UTF-16 unit, so for "name.bin" size is 4 + 16 =
    // 20 and remote is 20 + 8 = 28.
    const int remote = size + 8;
    const int uploader = remote + 4 + 2 * maker.remoteName.size();
    // The 8 added after the uploader's text are the two 32-bit numbers, key modifier and server
    // id.
    const int password = uploader + 4 + 2 * maker.uploader.size() + 8;
    const int key = password + 4 + maker.passwordHash.size();
    // Overwrites the 4 bytes at an offset, each time a length field of the good payload.
    const auto changed = [&good](int at, const QByteArray &bytes) { return QByteArray(good).replace(at, 4, bytes); };

    QTest::newRow("whole") << good;
    // Cut payloads; the test fills each one with zeros up to a block boundary before wrapping it.
    for (const int cut : { 2, 7, size + 3, remote + 2, uploader + 5, password + 1, password + 9, key + 10, key + 30 })
        QTest::addRow("cut at %d and filled with zeros", cut) << good.left(cut);
    // An odd byte count is refused without taking the text: what follows is
    // read from the bytes that were to be the text.
    QTest::newRow("odd name length") << changed(0, QByteArray::fromHex("00000011"));
    QTest::newRow("odd remote name length") << changed(remote, QByteArray::fromHex("00000003"));
    QTest::newRow("null texts") << changed(0, QByteArray::fromHex("ffffffff"));
    QTest::newRow("empty name") << changed(0, QByteArray(4, '\0'));
    // A length far past the payload's end.
    QTest::newRow("name longer than the payload") << changed(0, QByteArray::fromHex("7ffffffe"));
    QTest::newRow("no password") << changed(password, QByteArray::fromHex("ffffffff"));
    QTest::newRow("empty password") << changed(password, QByteArray(4, '\0'));
    QTest::newRow("password longer than the payload") << changed(password, QByteArray::fromHex("00010000"));
}

void HashcodeTest::damagedStreamPayloadsReadAsAStreamReadsThem()
{
    QFETCH(QByteArray, payload);
    // Pads to a multiple of AesCbc::BlockSize: 37 bytes with a block size of 16 get 11 zeros,
    // while 32 bytes get (16 - 0) % 16 = 0.
    payload.append(QByteArray((AesCbc::BlockSize - payload.size() % AesCbc::BlockSize) % AesCbc::BlockSize, '\0'));
    Hashcode hashcode;
    // The result is not checked: the fields are compared below whatever Decrypt returns for the
    // damaged bytes.
    hashcode.Decrypt(HashcodeMaker::Wrap(payload, 'd', 'b', 17, 230));

    // The fields as Qt's stream reads them from the same bytes, held by a
    // maker.
    QDataStream stream(payload);
    // This stream version is the reference format that Decrypt must agree with.
    stream.setVersion(QDataStream::Qt_5_0);
    HashcodeMaker read;
    stream >> read.fileName >> read.fileSize >> read.remoteName >> read.uploader >> read.keyModifier >> read.serverId
        >> read.passwordHash;
    // 23 key bytes and 12 IV bytes, the parts not taken from the digits or the key modifier; the
    // buffers are zeroed first, so a short stream leaves zeros.
    QByteArray key(23, '\0');
    QByteArray iv(12, '\0');
    stream.readRawData(key.data(), key.size());
    stream.readRawData(iv.data(), iv.size());

    // == treats a null and an empty value as equal, so null-ness is compared separately.
    const auto same = [](const auto &field, const auto &expected) {
        return field == expected && field.isNull() == expected.isNull();
    };
    QVERIFY(same(hashcode.fileName, read.fileName));
    QCOMPARE(hashcode.fileSize, read.fileSize);
    QVERIFY(same(hashcode.remoteName, read.remoteName));
    QVERIFY(same(hashcode.uploader, read.uploader));
    QCOMPARE(hashcode.keyModifier, read.keyModifier);
    // The payload holds the server id seven higher than the hashcode reports.
    QCOMPARE(hashcode.serverId, read.serverId - 7);
    QVERIFY(same(hashcode.passwordHash, read.passwordHash));
    QCOMPARE(hashcode.fileKey.left(23), key);
    // The IV's first four bytes are the key modifier, so only the rest comes from the payload.
    QCOMPARE(hashcode.fileIv.mid(4), iv);
}

void HashcodeTest::keyConstructionsComeFromSettings()
{
    // PrepareKey gives a 32-byte key; the checks below show that the letter and the order of the
    // numbers matter, and that a zero number or letter 'd' gives an empty key.
    const QByteArray a = Hashcode::PrepareKey(5, 9, 'a');
    QCOMPARE(a.size(), 32);
    QVERIFY(a != Hashcode::PrepareKey(5, 9, 'b'));
    QVERIFY(Hashcode::PrepareKey(5, 9, 'b') != Hashcode::PrepareKey(5, 9, 'c'));
    QVERIFY(a != Hashcode::PrepareKey(9, 5, 'a'));
    QVERIFY(Hashcode::PrepareKey(0, 9, 'a').isEmpty());
    QVERIFY(Hashcode::PrepareKey(5, 0, 'c').isEmpty());
    QVERIFY(Hashcode::PrepareKey(5, 9, 'd').isEmpty());
    // Stored hashcodes were enciphered with keys made this way: SHA-256 of
    // the secret and both numbers as 32-bit big-endian.
    QCOMPARE(KeyDerivation::HashcodeKey("secret", 5, 9).toHex(),
        "78c929d3d1bfc96a5ea46f9f54ff021e1b17ab3efdd8a7c422e921845adc2c87");
    QCOMPARE(KeyDerivation::HashcodeKey(QStringLiteral("sécret").toUtf8(), -7, 249).toHex(),
        "bf54cd5245c32f93dc663c46bc7a2bc35ecfcc46a8ddfa3e424e928f049944d2");

    // A hashcode written under one secret is unreadable under another.
    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("x"), 1, 1);
    maker.keyLetter = 'b';
    const QString text = maker.Text();
    // Changes only secret B in this test's settings.
    m_data->settings()->setValue(QStringLiteral("Crypto/HashcodeSecretB"), QStringLiteral("another secret"));
    QVERIFY(Hashcode::PrepareKey(5, 9, 'b') != QByteArray());
    // The text written under the earlier B secret no longer reads.
    QVERIFY(!Hashcode().Decrypt(text));
    // Keys for other letters are untouched by the change to B.
    QCOMPARE(Hashcode::PrepareKey(5, 9, 'a'), a);

    // Held for a load, each letter's secret is the one stored when the hold
    // began.
    const QByteArray keys[3] = { a, Hashcode::PrepareKey(5, 9, 'b'), Hashcode::PrepareKey(5, 9, 'c') };
    {
        // While this object lives, PrepareKey uses the secrets it found when it was made, even if
        // the settings change.
        const ServiceConfig::HashcodeSecretsHeld held;
        m_data->settings()->setValue(QStringLiteral("Crypto/HashcodeSecretB"), QStringLiteral("a third secret"));
        for (const char letter : { 'a', 'b', 'c' })
            QCOMPARE(Hashcode::PrepareKey(5, 9, letter), keys[letter - 'a']);
    }
    // Once the hold ends, the newly stored B secret takes effect.
    QVERIFY(Hashcode::PrepareKey(5, 9, 'b') != keys[1]);
}

void HashcodeTest::passwordDigest_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("digest");

    // An empty password has a digest too: a file with one opens with an
    // empty password field, unlike a file with no digest at all.
    QTest::newRow("empty") << QString() << QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("letters") << "abc" << QByteArray::fromHex("626dc943d1bd5d3c8a0fad152dc894a2");
    QTest::newRow("mixed") << "Secret 42!" << QByteArray::fromHex("c5f3d30229bd1c26400d4db10bf70c5b");
}

void HashcodeTest::passwordDigest()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, digest);
    QCOMPARE(Hashcode::PasswordDigest(password), digest);
}

void HashcodeTest::copiesRederiveFromText()
{
    HashcodeMaker maker = HashcodeMaker::ForFile(QStringLiteral("copy.me"), 77, 6);
    QObject owner;
    // The source is read from the maker's text; its fileName is then changed without a new
    // Encrypt.
    Hashcode source(maker.Text());
    source.selected = true;
    source.fileName = QStringLiteral("changed without a new text");

    // The copy takes fileName and key from the source's text rather than from its fields, but
    // copies selected and gets no parent.
    Hashcode copy(source);
    QCOMPARE(copy.fileName, QStringLiteral("copy.me"));
    QCOMPARE(copy.fileKey, maker.FileKey());
    QVERIFY(copy.selected);
    QVERIFY(!copy.parent());

    Hashcode assigned(&owner);
    // Assignment keeps the target's own parent while taking the other values as the copy does.
    assigned = source;
    QCOMPARE(assigned.parent(), &owner);
    QCOMPARE(assigned.fileName, QStringLiteral("copy.me"));
    QCOMPARE(assigned.serverId, 6);
    QVERIFY(assigned.selected);
}

void HashcodeTest::match_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    const QString h = HashcodeMaker::ForFile(QStringLiteral("m"), 5, 1).Text();
    const QString g = HashcodeMaker::ForFile(QStringLiteral("n"), 6, 2, 'b').Text();
    QString broken = h;
    // Inserting at 40 before inserting at 20 keeps the earlier insertion from shifting the later
    // position.
    broken.insert(40, QLatin1String("<br />\r\n  "));
    broken.insert(20, QLatin1String("\t<BR>"));
    QString escaped = h;
    // '<' becomes "&amp;lt;" and '>' becomes "&gt;", which Match is expected to see through.
    escaped.replace(QLatin1String("<"), QLatin1String("&amp;lt;"));
    escaped.replace(QLatin1String(">"), QLatin1String("&gt;"));
    QString upperVariant = h;
    // The third character from the end is the variant; an upper-case 'D' is expected not to match.
    upperVariant[upperVariant.size() - 3] = QLatin1Char('D');

    // "<-h->" has an empty body and must not be reported.
    QTest::newRow("none") << "no hashcodes here <-h->" << QStringList();
    QTest::newRow("two in order") << QStringLiteral("<p>%1</p> and %2").arg(g, h) << QStringList { g, h };
    // Each occurrence is reported, in order, even when the texts are the same.
    QTest::newRow("duplicates kept") << h + QLatin1Char(' ') + h << QStringList { h, h };
    QTest::newRow("adjacent") << h + g << QStringList { h, g };
    QTest::newRow("broken by tags and breaks") << broken << QStringList { h };
    QTest::newRow("entity encoded") << escaped << QStringList { h };
    QTest::newRow("variant not lower case") << upperVariant << QStringList();
    QTest::newRow("beside a lone surrogate") << QChar(0xD800) + QStringLiteral(" ") + h << QStringList { h };
    QTest::newRow("lone surrogates between") << h + QChar(0xDC00) + g + QChar(0xD800) << QStringList { h, g };
}

void HashcodeTest::match()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(Hashcode::Match(text), found);
}

void HashcodeTest::readable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    const QString a60(60, QLatin1Char('a'));
    const QString b60(60, QLatin1Char('b'));
    QTest::newRow("60") << a60 << QStringList { a60 };
    QTest::newRow("120") << a60 + b60 << QStringList { a60, b60 };
    QTest::newRow("121") << a60 + b60 + QLatin1Char('c') << QStringList { a60, b60, QStringLiteral("c") };
    // Text that already has a line break comes back unchanged, even with a 120-character line.
    QTest::newRow("already wrapped") << a60 + b60 + QLatin1Char('\n') + a60
                                     << QStringList { a60 + b60 + QLatin1Char('\n') + a60 };
}

void HashcodeTest::readable()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // Expected lines of at most 60 characters, joined with CRLF.
    QCOMPARE(Hashcode::Readable(text), lines.join(QLatin1String("\r\n")));
}

void HashcodeTest::readableLongHashcode()
{
    // A 4 MB hashcode is wrapped in well under a second, not in minutes.
    const int size = 4 * 1024 * 1024;
    QString text(size, QLatin1Char('a'));
    // A 'b' every seven characters makes the lines differ, so a misplaced break would show in the
    // join below.
    for (int i = 0; i < size; i += 7)
        text[i] = QLatin1Char('b');
    // Processor time, which a busy machine does not stretch as it stretches
    // the time on the clock.
    const std::clock_t before = std::clock();
    const QString wrapped = Hashcode::Readable(text);
    const qint64 processorMs = qint64(std::clock() - before) * 1000 / CLOCKS_PER_SEC;
    // The elapsed time is printed if the check fails.
    QVERIFY2(processorMs < 1000, qPrintable(QString::number(processorMs)));

    const QStringList lines = wrapped.split(QLatin1String("\r\n"));
    // 4194304 characters at 60 per line make 69906 lines, the last holding 4194304 - 69905 * 60 =
    // 4 characters.
    QCOMPARE(lines.size(), (size + 59) / 60);
    for (int i = 0; i + 1 < lines.size(); ++i)
        QCOMPARE(lines.at(i).size(), 60);
    // Joining the lines must give back the input, so nothing was lost or added.
    QCOMPARE(lines.join(QString()), text);
}

// Runs the tests with a non-GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(HashcodeTest)
#include "tst_hashcode.moc"
