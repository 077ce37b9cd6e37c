/*
 * Builds hashcode texts that name a stored file, in two payload layouts chosen by the variant
 * letter. ForFile fills in a file with a random remote name, key modifier and key material, and
 * SetPassword may add a password digest. Text then builds Payload and hands it to Wrap, which
 * enciphers it with AES-CBC under a key derived from the key letter's built-in secret and p1, p2,
 * and scrambles the Base64 into the final text. FileKey and FileIv give the key and vector that
 * the same fields imply for the file data.
 */
#include "HashcodeMaker.h"

#include "core/AesCbc.h"
#include "core/KeyDerivation.h"
#include "core/ServiceSecrets.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace {
// Bytes 1 to 254, as bounded's upper end is exclusive; with digitsAllowed false the ASCII digits
// are drawn again, so no '0' to '9' is kept.
QByteArray Random(int count, bool digitsAllowed)
{
    QByteArray bytes;
    QRandomGenerator *random = QRandomGenerator::global();
    while (bytes.size() < count) {
        const char byte = char(random->bounded(1, 255));
        if (digitsAllowed || byte < '0' || byte > '9')
            bytes.append(byte);
    }
    return bytes;
}

// rot13 of ASCII letters only; every other character passes unchanged, and applying it twice gives
// the text back.
QString Rotate13(QString text)
{
    for (QChar &c : text) {
        const ushort u = c.unicode();
        if ((u >= 'a' && u <= 'm') || (u >= 'A' && u <= 'M'))
            c = QChar(ushort(u + 13));
        else if ((u >= 'n' && u <= 'z') || (u >= 'N' && u <= 'Z'))
            c = QChar(ushort(u - 13));
    }
    return text;
}
} // namespace

HashcodeMaker HashcodeMaker::ForFile(const QString &fileName, qint64 fileSize, int serverId, char variant)
{
    QRandomGenerator *random = QRandomGenerator::global();
    HashcodeMaker maker;
    maker.fileName = fileName;
    maker.fileSize = fileSize;
    // The bounds give exactly nine digits, such as "store/123456789", which Digits and FileKey
    // take the last nine of.
    maker.remoteName = QStringLiteral("store/%1").arg(random->bounded(100000000, 1000000000));
    maker.uploader = QStringLiteral("standin");
    maker.keyModifier = qint32(random->bounded(1, 1000000));
    maker.serverId = serverId;
    maker.carriedKey = Random(23, true);
    maker.carriedIv = Random(12, true);
    maker.variant = variant;
    // One of 'a', 'b' or 'c', the letters Wrap has secrets for.
    maker.keyLetter = char('a' + random->bounded(3));
    maker.p1 = int(random->bounded(1, 250));
    maker.p2 = int(random->bounded(1, 250));
    return maker;
}

HashcodeMaker &HashcodeMaker::SetPassword(const QString &password)
{
    QString reversed = Rotate13(password);
    // "Abc" rot13s to "Nop" and reverses to "poN" before hashing.
    std::reverse(reversed.begin(), reversed.end());
    passwordHash = QCryptographicHash::hash(reversed.toLocal8Bit(), QCryptographicHash::Md5);
    return *this;
}

QString HashcodeMaker::Digits() const
{
    QString digits;
    // Only the part after the last '/'; with no '/', lastIndexOf gives -1 and the whole name is
    // taken.
    for (QChar c : remoteName.mid(remoteName.lastIndexOf(QLatin1Char('/')) + 1)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

QByteArray HashcodeMaker::FileKey() const
{
    // Every letter ordering before 'd' uses the older layout; 'd' and every later letter use the
    // stream layout.
    if (variant < 'd') {
        // The service's own derivation for its older files.
        QString all = remoteName;
        // Strips every non-digit, folder part included; right(9) then keeps the last nine, so
        // "store/123456789" gives 123456789.
        all.remove(QRegularExpression(QStringLiteral("\\D")));
        QByteArray material = "zevra file data";
        // QDataStream appends both numbers big-endian, four bytes each, after the fixed text;
        // SHA-256 makes it a 32-byte key.
        QDataStream(&material, QIODevice::WriteOnly | QIODevice::Append) << all.right(9).toInt() << keyModifier;
        return QCryptographicHash::hash(material, QCryptographicHash::Sha256);
    }
    // 23 carried bytes plus nine digits make a 32-byte key when the remote name has nine digits,
    // as ForFile's always does.
    return carriedKey.left(23) + Digits().right(9).toLatin1();
}

QByteArray HashcodeMaker::FileIv() const
{
    if (variant < 'd')
        return QByteArray(16, '\0');
    QByteArray iv;
    // Four big-endian bytes of the key modifier plus the twelve carried bytes make the 16-byte
    // vector.
    QDataStream(&iv, QIODevice::WriteOnly) << keyModifier;
    return iv + carriedIv.left(12);
}

QByteArray HashcodeMaker::Payload() const
{
    QByteArray payload;
    if (variant < 'd') {
        // The stored server number is offset by 6 for 'b' and by 7 for the other older variants.
        const qint32 storedServer = serverId + (variant == 'b' ? 6 : 7);
        QList<QByteArray> parts = { fileName.toLocal8Bit(), QByteArray::number(fileSize), remoteName.toUtf8(),
            uploader.toUtf8(), QByteArray::number(qint64(keyModifier) * 11), "srv" + QByteArray::number(storedServer) };
        if (variant != 'a')
            parts << passwordHash.toHex();
        payload = parts.join('\0');
        // Zero padding to a multiple of 32; a payload that is already a multiple still gets a full
        // 32 bytes, so 64 becomes 96.
        payload.append(QByteArray(32 - payload.size() % 32, '\0'));
        return payload;
    }
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // A fixed stream version pins how the strings and byte arrays are encoded, independent of the
    // Qt default.
    stream.setVersion(13);
    // Wrapping, so that a test can store any server number.
    stream << fileName << fileSize << remoteName << uploader << keyModifier << qint32(quint32(serverId) + 7u)
           << passwordHash;
    // leftJustified with truncation makes the fields exactly 23 and 12 bytes, zero-padding short
    // material, so the payload's length does not depend on what the fields hold.
    stream.writeRawData(carriedKey.leftJustified(23, '\0', true).constData(), 23);
    stream.writeRawData(carriedIv.leftJustified(12, '\0', true).constData(), 12);
    // Here the padding is random and digit-free, again 1 to 32 bytes.
    payload.append(Random(32 - payload.size() % 32, false));
    return payload;
}

QString HashcodeMaker::Text() const
{
    return Wrap(Payload(), variant, keyLetter, p1, p2);
}

QString HashcodeMaker::Wrap(const QByteArray &payload, char variant, char keyLetter, int p1, int p2)
{
    // The built-in secret of the letter; any other letter gives no key, as
    // the program has none for it.
    const QByteArray key = keyLetter >= 'a' && keyLetter <= 'c'
        ? KeyDerivation::HashcodeKey(ServiceSecrets::HashcodeSecrets[keyLetter - 'a'], p1, p2)
        : QByteArray();
    const QByteArray cipher = AesCbc::Encrypt(key, AesCbc::ZeroIv(), payload);

    // The key parameters travel in the text, offset: p1 = 5, p2 = 9 gives "12.7", Base64
    // "MTIuNw=="; the two '=' are dropped and their count goes in the trailer.
    QByteArray block = (QByteArray::number(p2 + 3) + '.' + QByteArray::number(p1 + 2)).toBase64();
    const int padding = block.count('=');
    block.replace("=", "");
    QString body = QString::fromLatin1(cipher.toBase64());
    // The block goes at a random spot in the cipher text, marked by '.' and ','; Base64 uses
    // neither character, so it can be found again.
    body.insert(int(QRandomGenerator::global()->bounded(body.size() + 1)),
        QLatin1Char('.') + QString::fromLatin1(block) + QLatin1Char(','));
    // '+' becomes '-', then rot13 and reversal scramble the whole body, block included.
    body = Rotate13(body.replace(QLatin1Char('+'), QLatin1Char('-')));
    std::reverse(body.begin(), body.end());
    // The trailer carries the key letter, the count of dropped '=' and the variant.
    return QLatin1String("<-h") + body + QLatin1Char(keyLetter) + QString::number(padding) + QLatin1Char(variant)
        + QLatin1String("->");
}
