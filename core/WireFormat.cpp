/*
 * Reads padded texts up to their first zero byte, and the length-prefixed texts and byte arrays of
 * WireReader; a length past the bytes left goes through Fail, which takes them all.
 */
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

QString WireReader::String()
{
    const quint32 bytes = Integer<quint32>();
    // 0xffffffff marks a null text, and 0 an empty one that is not null.
    if (bytes == 0xffffffff)
        return QString();
    if (bytes == 0)
        return QLatin1String("");
    // An odd count is no whole number of UTF-16 units: the reading fails, but the position stays
    // where it is.
    if (bytes & 1) {
        m_ok = false;
        return QString();
    }
    if (bytes > quint32(m_size - m_position)) {
        Fail();
        return QString();
    }
    // A count of 6, say, gives three big-endian UTF-16 units.
    QString text(int(bytes / 2), Qt::Uninitialized);
    qFromBigEndian<char16_t>(m_data + m_position, int(bytes / 2), text.data());
    m_position += int(bytes);
    return text;
}

QByteArray WireReader::Bytes()
{
    const quint32 size = Integer<quint32>();
    if (size == 0xffffffff)
        return QByteArray();
    if (size > quint32(m_size - m_position)) {
        Fail();
        return QByteArray();
    }
    const QByteArray bytes(m_data + m_position, int(size));
    m_position += int(size);
    return bytes;
}

int WireReader::RawData(char *out, int count)
{
    const int copied = qMin(count, m_size - m_position);
    if (copied > 0)
        std::memcpy(out, m_data + m_position, size_t(copied));
    m_position += copied;
    return copied;
}
