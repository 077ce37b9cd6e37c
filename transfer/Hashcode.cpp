#include "Hashcode.h"

#include "core/AesCbc.h"
#include "core/Global.h"
#include "core/ServiceConfig.h"
#include "core/Tools.h"
#include "core/WireFormat.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>

namespace {
const int CarriedKeyBytes = 23; // fileKey bytes 0-22 travel in the payload
const int CarriedIvBytes = 12; // fileIv bytes 4-15 travel in the payload
const int DigitCount = 9;

// Outside text may hold lone surrogates, and a regular expression finds
// nothing at all in text that is not well-formed UTF-16: each one becomes
// U+FFFD, so such text is read like any other.
QString WellFormed(QString text)
{
    // Looked over first: writing through data() copies the text, and
    // nearly every text is well-formed.
    const auto surrogate = [](QChar c) { return c.isSurrogate(); };
    if (std::none_of(text.cbegin(), text.cend(), surrogate))
        return text;
    const int size = text.size();
    QChar *c = text.data();
    for (int i = 0; i < size; ++i) {
        if (c[i].isHighSurrogate() && i + 1 < size && c[i + 1].isLowSurrogate())
            ++i;
        else if (c[i].isSurrogate())
            c[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// Blanks at either end, and line breaks, tabs and spaces anywhere, are no
// part of a hashcode. Nearly every text has none and is kept as it is.
QString WithoutBlanks(const QString &text)
{
    const QChar *begin = text.constBegin();
    const QChar *end = text.constEnd();
    while (begin < end && begin->isSpace())
        ++begin;
    while (end > begin && end[-1].isSpace())
        --end;
    const auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return u == '\n' || u == '\r' || u == '\t' || u == ' ';
    };
    if (begin == text.constBegin() && end == text.constEnd() && std::none_of(begin, end, blank))
        return text;
    QString kept;
    kept.reserve(int(end - begin));
    std::copy_if(begin, end, std::back_inserter(kept), [&blank](QChar c) { return !blank(c); });
    return kept;
}

// The writer turned the enciphered bytes' base64 into the body by writing
// '+' as '-', applying rot13 and reversing the text; this undoes all three
// in one pass, giving the base64 with the key block still in it. A character
// outside Latin-1 becomes '?', which base64 skips. A body with a surrogate is
// refused: reversed, its text is no longer well-formed UTF-16, and no key
// block was ever found in such text.
bool ReadBody(const QStringRef &body, QByteArray &bytes)
{
    // Latin-1 is looked up in a table: whether a character is a letter, and
    // in which half of the alphabet, is a branch the processor cannot guess.
    static constexpr auto latin1 = [] {
        std::array<char, 256> table {};
        for (int u = 0; u < 256; ++u)
            table[u] = char(u == '-' ? u'+' : Tools::Rot13(char16_t(u)));
        return table;
    }();
    bytes.resize(body.size());
    char *out = bytes.data();
    const QChar *chars = body.unicode();
    for (int i = body.size() - 1; i >= 0; --i) {
        const char16_t u = chars[i].unicode();
        if (u < 256)
            *out++ = latin1[u];
        else if (QChar::isSurrogate(u))
            return false;
        else
            *out++ = '?';
    }
    return true;
}

// QByteArray::indexOf compares byte by byte; memchr is many times faster
// over a hashcode's few hundred bytes.
int IndexOf(const QByteArray &bytes, char byte, int from)
{
    const char *data = bytes.constData();
    const void *found = std::memchr(data + from, byte, size_t(bytes.size() - from));
    return found ? int(static_cast<const char *>(found) - data) : -1;
}

// Takes every key block ".<text>," out of the base64, the first starting at
// `first`; each next one is looked for after the end of the one before.
void RemoveKeyBlocks(QByteArray &base64, int first)
{
    char *data = base64.data();
    int kept = first;
    int from = first;
    for (int dot = first; dot >= 0; dot = IndexOf(base64, '.', from)) {
        const int comma = IndexOf(base64, ',', dot + 1);
        if (comma < 0)
            break;
        std::copy(data + from, data + dot, data + kept);
        kept += dot - from;
        from = comma + 1;
    }
    std::copy(data + from, data + base64.size(), data + kept);
    base64.truncate(kept + base64.size() - from);
}

// Decodes base64 in the place of its text, as QByteArray::fromBase64 reads
// it: every character outside the alphabet, '=' included, is skipped
// wherever it stands, and bits left over at the end are dropped. Qt's
// decoder tests each character's class in turn; a start reads thousands of
// hashcodes, and a table is several times cheaper.
void DecodeBase64(QByteArray &text)
{
    static constexpr auto values = [] {
        std::array<signed char, 256> table {};
        for (signed char &value : table)
            value = -1;
        for (int i = 0; i < 26; ++i) {
            table['A' + i] = char(i);
            table['a' + i] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            table['0' + i] = char(52 + i);
        table['+'] = 62;
        table['/'] = 63;
        return table;
    }();
    // Every four characters read give at most three bytes: the bytes never
    // overtake the text they come from.
    char *data = text.data();
    const int size = text.size();
    int written = 0;
    uint bits = 0;
    int bitCount = 0;
    for (int i = 0; i < size; ++i) {
        // Between whole groups, four characters of the alphabet are three
        // bytes at once; the body of a hashcode is nothing else.
        while (bitCount == 0 && size - i >= 4) {
            const int a = values[uchar(data[i])];
            const int b = values[uchar(data[i + 1])];
            const int c = values[uchar(data[i + 2])];
            const int d = values[uchar(data[i + 3])];
            if ((a | b | c | d) < 0)
                break;
            const uint group = uint(a) << 18 | uint(b) << 12 | uint(c) << 6 | uint(d);
            data[written] = char(group >> 16);
            data[written + 1] = char(group >> 8);
            data[written + 2] = char(group);
            written += 3;
            i += 4;
        }
        if (i == size)
            break;
        const int value = values[uchar(data[i])];
        if (value < 0)
            continue;
        bits = bits << 6 | uint(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            data[written++] = char(bits >> bitCount);
            bits &= (1u << bitCount) - 1;
        }
    }
    text.truncate(written);
}

// A key number of the text, which the writer stored raised by `offset`;
// false when it is not a number or the value would leave the int range.
bool ReadKeyNumber(const QStringRef &text, int offset, int &value)
{
    bool ok = false;
    const qint64 stored = text.toInt(&ok);
    const qint64 number = stored - offset;
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    value = int(number);
    return true;
}

// A run of one to nine ASCII digits, which an int always holds, ending at
// a dot or at `end`.
bool ReadShortNumber(const char *&c, const char *end, int &number)
{
    const char *first = c;
    number = 0;
    while (c < end && c - first < 9 && *c >= '0' && *c <= '9')
        number = number * 10 + (*c++ - '0');
    return c > first && (c == end || *c == '.');
}

// The two key parameters from the first two numbers of the key text, which
// the writer stored as p2 + 3 and p1 + 2. The text is nearly always two short
// numbers and a dot, read from its bytes; any other is read as Qt reads
// numbers from the text up to its first zero.
bool ReadKeyNumbers(const QByteArray &keyBytes, int &p1, int &p2)
{
    const char *c = keyBytes.constData();
    const void *zero = std::memchr(c, '\0', size_t(keyBytes.size()));
    const char *end = zero ? static_cast<const char *>(zero) : c + keyBytes.size();
    int first = 0;
    int second = 0;
    if (ReadShortNumber(c, end, first) && c < end && ReadShortNumber(++c, end, second)) {
        p2 = first - 3;
        p1 = second - 2;
        return true;
    }
    const QString keyText = TextUpToZero(keyBytes);
    const QVector<QStringRef> keyParts = keyText.splitRef(QLatin1Char('.'));
    return keyParts.size() >= 2 && ReadKeyNumber(keyParts.at(0), 3, p2) && ReadKeyNumber(keyParts.at(1), 2, p1);
}

char Latin1(QChar c)
{
    return c.unicode() > 255 ? char(0) : char(c.unicode());
}

template<int Size>
const QByteArray &ZeroBytes()
{
    static const QByteArray zeros(Size, '\0');
    return zeros;
}

QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(random->bounded(256));
    return bytes;
}
} // namespace

// Every task starts with an empty hashcode that its text then fills: the
// empty blocks share one array each until a hashcode writes its own.
Hashcode::Hashcode(QObject *parent)
    : QObject(parent)
    , fileKey(ZeroBytes<FileKeySize>())
    , fileIv(ZeroBytes<FileIvSize>())
{ }

Hashcode::Hashcode(const QString &text)
    : Hashcode(static_cast<QObject *>(nullptr))
{
    Decrypt(text);
}

Hashcode::Hashcode(const Hashcode &other)
    : Hashcode(static_cast<QObject *>(nullptr))
{
    Decrypt(other.text);
    selected = other.selected;
}

Hashcode &Hashcode::operator=(const Hashcode &other)
{
    if (this != &other) {
        const QString otherText = other.text;
        Decrypt(otherText);
        selected = other.selected;
    }
    return *this;
}

QByteArray Hashcode::DigitString() const
{
    // ASCII digits only, counted one by one: the key bytes taken from them
    // are one byte each.
    const QStringRef name = remoteName.midRef(remoteName.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray digits(name.size(), Qt::Uninitialized);
    char *out = digits.data();
    for (const QChar c : name) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            *out++ = char(c.unicode());
    }
    digits.truncate(int(out - digits.constData()));
    return digits;
}

void Hashcode::PlaceDerivedKeyBytes(const QByteArray &digits)
{
    Q_ASSERT(digits.size() == FileKeySize - CarriedKeyBytes);
    fileKey.replace(CarriedKeyBytes, FileKeySize - CarriedKeyBytes, digits);
    const quint32 modifier = quint32(keyModifier);
    for (int i = 0; i < 4; ++i)
        fileIv[i] = char(modifier >> (24 - 8 * i));
}

bool Hashcode::Decrypt(QString input)
{
    // Nearly every text is a hashcode as it was written, which one look
    // over its characters tells.
    const auto visible = [](QChar c) { return c.unicode() > u' ' && !c.isSurrogate(); };
    const bool asWritten = std::all_of(input.cbegin(), input.cend(), visible)
        && (input.isEmpty() || (!input.at(0).isSpace() && !input.at(input.size() - 1).isSpace()));
    if (!asWritten)
        input = WithoutBlanks(WellFormed(input));
    if (input.isEmpty())
        return false;
    text = input;
    // "<-h", the body, and key letter, pad digit, variant and "->".
    if (input.size() < 8)
        return false;

    const char keyLetter = Latin1(input.at(input.size() - 5));
    const char padDigit = Latin1(input.at(input.size() - 4));
    variant = Latin1(input.at(input.size() - 3));
    if (padDigit < '0' || padDigit > '2')
        return false;

    QByteArray body;
    if (!ReadBody(input.midRef(3, input.size() - 8), body))
        return false;
    const int blockStart = IndexOf(body, '.', 0);
    const int blockEnd = blockStart < 0 ? -1 : IndexOf(body, ',', blockStart + 1);
    if (blockEnd < 0)
        return false;
    // The pad digit counts the '=' the writer took off the key block's
    // base64; they are not put back, as base64 is read without them.
    QByteArray keyBytes = body.mid(blockStart + 1, blockEnd - blockStart - 1);
    DecodeBase64(keyBytes);
    int p1 = 0;
    int p2 = 0;
    if (!ReadKeyNumbers(keyBytes, p1, p2))
        return false;
    const QByteArray key = PrepareKey(p1, p2, static_cast<unsigned char>(keyLetter));
    if (key.isEmpty())
        return false;

    RemoveKeyBlocks(body, blockStart);
    // The cipher is decoded in the place of its base64, which nothing needs
    // any more.
    QByteArray &cipher = body;
    DecodeBase64(cipher);
    cipher.truncate(cipher.size() - cipher.size() % AesCbc::BlockSize);
    const QByteArray plain = AesCbc::Decrypt(key, AesCbc::ZeroIv(), cipher);

    const bool read = variant < 'd' ? ReadTextPayload(plain) : ReadStreamPayload(plain);
    if (!read)
        return false;
    // A stream payload's file key ends in the remote name's digits.
    const QByteArray digits = DigitString();
    if (variant >= 'd') {
        if (digits.size() != DigitCount)
            return false;
        PlaceDerivedKeyBytes(digits);
    }
    const auto nonZero = [](char digit) { return digit != '0'; };
    return !fileName.isEmpty() && fileSize > 0 && !remoteName.isEmpty() && keyModifier != 0
        && std::any_of(digits.cbegin(), digits.cend(), nonZero);
}

bool Hashcode::ReadTextPayload(const QByteArray &plain)
{
    const QList<QByteArray> parts = plain.split('\0');
    if (parts.size() < 6)
        return false;
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    fileName = QString::fromLocal8Bit(parts.at(0));
    fileSize = qint64(parts.at(1).toULongLong());
    remoteName = QString::fromUtf8(parts.at(2));
    uploader = QString::fromUtf8(parts.at(3));
    const qint64 modifier = parts.at(4).toLongLong() / 11;
    if (modifier < std::numeric_limits<int>::min() || modifier > std::numeric_limits<int>::max())
        return false;
    keyModifier = int(modifier);
    serverId = QString::fromLatin1(parts.at(5)).remove(nonDigit).toInt() - 7;
    if (variant == 'b')
        ++serverId;
    if ((variant == 'b' || variant == 'c') && parts.size() > 6)
        passwordHash = QByteArray::fromHex(parts.at(6));
    return true;
}

bool Hashcode::ReadStreamPayload(const QByteArray &plain)
{
    WireReader reader(plain.constData(), plain.size());
    fileName = reader.String();
    fileSize = reader.Integer<qint64>();
    remoteName = reader.String();
    uploader = reader.String();
    keyModifier = reader.Integer<qint32>();
    const qint32 server = reader.Integer<qint32>();
    passwordHash = reader.Bytes();
    if (server < std::numeric_limits<qint32>::min() + 7)
        return false;
    serverId = server - 7;
    fileKey.fill('\0', FileKeySize);
    fileIv.fill('\0', FileIvSize);
    reader.RawData(fileKey.data(), CarriedKeyBytes);
    reader.RawData(fileIv.data() + 4, CarriedIvBytes);
    return true;
}

QString Hashcode::Encrypt()
{
    const QByteArray digits = DigitString();
    if (digits.size() < DigitCount)
        return QString();

    // An edited hashcode keeps the key its file was enciphered with and the
    // account it was uploaded by; only a new upload gets fresh ones. A text
    // payload's file key comes from the remote name and the key modifier,
    // which a stream payload cannot express: such a hashcode is not rewritten.
    const bool edit = !text.isEmpty();
    if (edit && variant < 'd')
        return QString();
    if (!edit) {
        fileKey = RandomBytes(FileKeySize);
        fileIv = RandomBytes(FileIvSize);
        uploader = Global::UserAccount.login;
    }
    variant = 'd';
    PlaceDerivedKeyBytes(digits.right(DigitCount));

    QRandomGenerator *random = QRandomGenerator::system();
    const char keyLetter = char('a' + random->bounded(3));
    const int p1 = int(random->bounded(1, 250));
    const int p2 = int(random->bounded(1, 250));

    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(WireStreamVersion);
    stream << fileName << fileSize << remoteName << uploader << qint32(keyModifier) << qint32(serverId + 7)
           << passwordHash;
    stream.writeRawData(fileKey.constData(), CarriedKeyBytes);
    stream.writeRawData(fileIv.constData() + 4, CarriedIvBytes);
    const int fill = 32 - payload.size() % 32;
    for (int i = 0; i < fill; ++i)
        payload.append(char(Tools::instance()->GetRandNonNumber()));

    const QByteArray cipher
        = AesCbc::Encrypt(PrepareKey(p1, p2, static_cast<unsigned char>(keyLetter)), AesCbc::ZeroIv(), payload);
    QString body = QString::fromLatin1(cipher.toBase64());

    QByteArray keyBlock = (QByteArray::number(p2 + 3) + '.' + QByteArray::number(p1 + 2)).toBase64();
    const int removed = keyBlock.count('=');
    keyBlock.replace("=", "");
    body.insert(
        Tools::instance()->Random(0, body.size()), QLatin1Char('.') + QString::fromLatin1(keyBlock) + QLatin1Char(','));
    body.replace(QLatin1Char('+'), QLatin1Char('-'));
    body = StringReverse(Tools::instance()->Rot13(body));

    text = QLatin1String("<-h") + body + QLatin1Char(keyLetter) + QString::number(removed) + QLatin1Char(variant)
        + QLatin1String("->");
    return text;
}

QStringList Hashcode::Match(QString text)
{
    text = WellFormed(text);
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char('\t'));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression lineBreak(QStringLiteral("<br[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    text.remove(space);
    text.remove(lineBreak);

    static const QRegularExpression hashcode(QStringLiteral("(<-h[a-zA-Z0-9\\-?\\.?/?,?=?]+?[a-z]->)"));
    QStringList found;
    QRegularExpressionMatchIterator it = hashcode.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

QString Hashcode::Readable(QString hashcode)
{
    const int lineLength = 60;
    if (hashcode.contains(QLatin1Char('\n')) || hashcode.size() <= lineLength)
        return hashcode;
    // Built in one pass: inserting each break into the middle of the text
    // would copy its rest every time, and hashcodes may be megabytes long.
    const int breaks = (hashcode.size() - 1) / lineLength;
    QString lines;
    lines.reserve(hashcode.size() + 2 * breaks);
    for (int at = 0; at < hashcode.size(); at += lineLength) {
        if (at > 0)
            lines += QLatin1String("\r\n");
        lines += hashcode.midRef(at, lineLength);
    }
    return lines;
}

QString Hashcode::StringReverse(QString s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

QByteArray Hashcode::PrepareKey(int p1, int p2, unsigned char keyLetter)
{
    return ServiceConfig::HashcodeKey(p1, p2, char(keyLetter));
}

QByteArray Hashcode::PasswordDigest(const QString &password)
{
    return QCryptographicHash::hash(
        StringReverse(Tools::instance()->Rot13(password)).toLocal8Bit(), QCryptographicHash::Md5);
}
