#include "KeyDerivation.h"

#include "core/WireFormat.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QtEndian>

#include <mbedtls/sha256.h>

QByteArray KeyDerivation::HostPacketKey(const QByteArray &seed, int b, int a, unsigned char variant)
{
    if (variant < 'a' || variant > 'j')
        return QByteArray();
    QByteArray material = seed;
    QDataStream stream(&material, QIODevice::WriteOnly | QIODevice::Append);
    stream.setVersion(WireStreamVersion);
    stream << quint8(variant) << qint32(b) << qint32(a);
    return QCryptographicHash::hash(material, QCryptographicHash::Sha256);
}

QByteArray KeyDerivation::HashcodeKey(const QByteArray &secret, int p1, int p2)
{
    if (p1 == 0 || p2 == 0)
        return QByteArray();
    // The numbers as a stream writes them, big-endian; written directly, as
    // a stream costs more than the hash for every hashcode read.
    char numbers[2 * sizeof(qint32)];
    qToBigEndian(qint32(p1), numbers);
    qToBigEndian(qint32(p2), numbers + sizeof(qint32));
    // Hashed by the library that ciphers the payload: Qt's hash costs more
    // than the whole rest of reading a hashcode, which a start does once for
    // every queued task.
    QByteArray key(32, Qt::Uninitialized);
    mbedtls_sha256_context hash;
    mbedtls_sha256_init(&hash);
    mbedtls_sha256_starts_ret(&hash, 0);
    mbedtls_sha256_update_ret(
        &hash, reinterpret_cast<const unsigned char *>(secret.constData()), size_t(secret.size()));
    mbedtls_sha256_update_ret(&hash, reinterpret_cast<const unsigned char *>(numbers), sizeof numbers);
    mbedtls_sha256_finish_ret(&hash, reinterpret_cast<unsigned char *>(key.data()));
    mbedtls_sha256_free(&hash);
    return key;
}
