#include "ByteQueue.h"

#include <cstring>

bool ByteQueue::contains(char byte) const
{
    return size() > 0 && std::memchr(front(), byte, size_t(size())) != nullptr;
}

void ByteQueue::append(const char *data, qint64 length)
{
    m_data.append(data, int(length));
}

qint64 ByteQueue::consume(qint64 length)
{
    const qint64 count = qBound(qint64(0), length, size());
    m_offset += int(count);
    if (m_offset == m_data.size()) {
        m_data.clear();
        m_offset = 0;
    } else if (m_offset >= 65536 && m_offset >= m_data.size() / 2) {
        // Compact once the consumed front outweighs the rest: each byte is
        // moved at most once per halving, which keeps the cost linear.
        m_data.remove(0, m_offset);
        m_offset = 0;
    }
    return count;
}

qint64 ByteQueue::take(char *out, qint64 maxLength)
{
    const qint64 count = qBound(qint64(0), maxLength, size());
    if (count > 0)
        std::memcpy(out, front(), size_t(count));
    return consume(count);
}
