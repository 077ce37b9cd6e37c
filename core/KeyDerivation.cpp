#include "KeyDerivation.h"

#include "core/WireFormat.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QtEndian>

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
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(secret);
    hash.addData(numbers, sizeof numbers);
    return hash.result();
}
