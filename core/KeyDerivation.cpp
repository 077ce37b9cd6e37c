#include "KeyDerivation.h"

#include "core/WireFormat.h"

#include <QCryptographicHash>
#include <QDataStream>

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
    QByteArray material = secret;
    QDataStream stream(&material, QIODevice::WriteOnly | QIODevice::Append);
    stream.setVersion(WireStreamVersion);
    stream << qint32(p1) << qint32(p2);
    return QCryptographicHash::hash(material, QCryptographicHash::Sha256);
}
