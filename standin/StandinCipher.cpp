/*
 * Seals and opens messages: AES-CBC with a zero vector, keyed from the built-in seed, two random
 * parameters and a variant letter, then a 13-byte trailer carrying them. After that a prefix of
 * random length is reversed, and its length is stored as a scaled double at the very end. Open
 * undoes the steps in reverse order and returns empty when any check fails.
 */
#include "StandinCipher.h"

#include "core/AesCbc.h"
#include "core/KeyDerivation.h"
#include "core/ServiceSecrets.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {
const double Scale = 2.654321012345679;

QByteArray Key(int b, int a, uchar variant)
{
    // Decoded once, on first use.
    static const QByteArray seed = QByteArray::fromHex(ServiceSecrets::HostKeySeed);
    return KeyDerivation::HostPacketKey(seed, b, a, variant);
}

char FillByte(QRandomGenerator *random)
{
    int value;
    do {
        value = int(random->bounded(1, 255));
    } while (value >= '0' && value <= '9');
    return char(value);
}

void AppendBig32(QByteArray &bytes, qint32 value)
{
    char raw[4];
    qToBigEndian(value, raw);
    bytes.append(raw, 4);
}
} // namespace

QByteArray StandinCipher::Seal(const QByteArray &plain)
{
    QRandomGenerator *random = QRandomGenerator::global();
    // One of 'a' to 'j', as bounded's upper end is exclusive.
    const char variant = char(random->bounded('a', 'j' + 1));
    const int a = int(random->bounded(1, 250));
    const int b = int(random->bounded(1, 250));
    // Always 1 to 32 fill bytes: 40 plain bytes get 24, 64 get 32, so Open always has at least one
    // to chop.
    const int fill = 32 - plain.size() % 32;

    QByteArray padded = plain;
    for (int i = 0; i < fill; ++i)
        padded.append(FillByte(random));
    QByteArray message = AesCbc::Encrypt(Key(b, a, uchar(variant)), AesCbc::ZeroIv(), padded);
    message.append(variant);
    AppendBig32(message, fill);
    // Trailer: the variant byte, then the fill count and the two parameters offset by 7 and 12,
    // each four bytes big-endian.
    AppendBig32(message, a + 7);
    AppendBig32(message, b + 12);

    // The reversed prefix is 2 to size minus 3 bytes long, so it may reach into the trailer.
    const int reversed = int(random->bounded(2, message.size() - 2));
    std::reverse(message.begin(), message.begin() + reversed);
    char scaled[8];
    qToBigEndian(reversed / Scale, scaled);
    message.append(scaled, 8);
    return message;
}

QByteArray StandinCipher::Open(const QByteArray &message)
{
    // Room for the scaled length, the trailer and at least one AES block.
    if (message.size() < 8 + 13 + 16)
        return QByteArray();
    QByteArray body = message.left(message.size() - 8);
    // Rounding absorbs the error from dividing and then multiplying by the same factor.
    const double reversed = std::round(qFromBigEndian<double>(message.constData() + body.size()) * Scale);
    if (!(reversed >= 0 && reversed <= body.size()))
        return QByteArray();
    std::reverse(body.begin(), body.begin() + int(reversed));

    const char *trailer = body.constData() + body.size() - 13;
    const uchar variant = uchar(trailer[0]);
    const qint32 fill = qFromBigEndian<qint32>(trailer + 1);
    const qint32 a = qFromBigEndian<qint32>(trailer + 5) - 7;
    const qint32 b = qFromBigEndian<qint32>(trailer + 9) - 12;
    body.chop(13);
    const QByteArray key = Key(b, a, variant);
    // Nothing is decrypted unless there is a key, the data is whole blocks and the fill lies
    // between 1 and the smaller of 32 and the body size.
    if (key.isEmpty() || body.size() % 16 != 0 || fill < 1 || fill > qMin(32, body.size()))
        return QByteArray();
    QByteArray plain = AesCbc::Decrypt(key, AesCbc::ZeroIv(), body);
    plain.chop(fill);
    return plain;
}
