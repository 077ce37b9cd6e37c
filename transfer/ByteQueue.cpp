#include "ByteQueue.h"

#include <cstring>

const char *ByteQueue::front() const
{
    return m_size == 0 ? nullptr : m_blocks.front().constData() + m_offset;
}

qint64 ByteQueue::frontSize() const
{
    return m_size == 0 ? 0 : m_blocks.front().size() - m_offset;
}

bool ByteQueue::contains(char byte) const
{
    int offset = m_offset;
    for (const QByteArray &block : m_blocks) {
        if (std::memchr(block.constData() + offset, byte, size_t(block.size() - offset)))
            return true;
        offset = 0;
    }
    return false;
}

void ByteQueue::append(const char *data, qint64 length)
{
    while (length > 0) {
        const qint64 piece = qMin<qint64>(length, MaxPiece);
        std::memcpy(reserve(piece), data, size_t(piece));
        commit(piece);
        data += piece;
        length -= piece;
    }
}

char *ByteQueue::reserve(qint64 length)
{
    Q_ASSERT(m_reserved == 0 && length > 0 && length <= MaxPiece);
    // A block of its own for a large piece: it is copied once, whole.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < length) {
        if (m_spare.capacity() >= length) {
            m_blocks.push_back(std::move(m_spare));
            m_spare = QByteArray();
        } else {
            m_blocks.emplace_back();
            m_blocks.back().reserve(int(qMax<qint64>(length, BlockSize)));
        }
    }
    QByteArray &last = m_blocks.back();
    const int used = last.size();
    m_reserved = int(length);
    last.resize(used + m_reserved);
    return last.data() + used;
}

void ByteQueue::commit(qint64 length)
{
    const int kept = int(qBound<qint64>(0, length, m_reserved));
    QByteArray &last = m_blocks.back();
    last.resize(last.size() - (m_reserved - kept));
    m_reserved = 0;
    m_size += kept;
    if (last.isEmpty())
        m_blocks.pop_back();
}

void ByteQueue::Recycle(QByteArray &&block)
{
    // Keeps the larger of two emptied blocks, so that a steady stream reuses
    // its memory instead of asking the system for fresh pages each time.
    if (block.capacity() > m_spare.capacity()) {
        block.resize(0);
        m_spare = std::move(block);
    }
}

qint64 ByteQueue::consume(qint64 length)
{
    qint64 left = qBound<qint64>(0, length, m_size);
    const qint64 count = left;
    while (left > 0) {
        const qint64 inFront = frontSize();
        if (left < inFront) {
            m_offset += int(left);
            m_size -= left;
            break;
        }
        Recycle(std::move(m_blocks.front()));
        m_blocks.pop_front();
        m_offset = 0;
        m_size -= inFront;
        left -= inFront;
    }
    return count;
}

qint64 ByteQueue::take(char *out, qint64 maxLength)
{
    qint64 copied = 0;
    while (copied < maxLength && m_size > 0) {
        const qint64 piece = qMin(maxLength - copied, frontSize());
        std::memcpy(out + copied, front(), size_t(piece));
        consume(piece);
        copied += piece;
    }
    return copied;
}
