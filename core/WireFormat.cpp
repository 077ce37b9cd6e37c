#include "WireFormat.h"

QByteArray UpToZero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QString TextUpToZero(const QByteArray &bytes)
{
    return QString::fromUtf8(UpToZero(bytes));
}
