/*
 * Keeps queued bytes in a deque of blocks, the first read from m_offset onward. Append fills the
 * last block up to its reserved capacity and adds blocks through AddBlock. Consume and take
 * advance the offset or drop whole front blocks, parking the largest emptied one as m_spare for
 * AddBlock to reuse.
 */
#include "ByteQueue.h"

#include <cstring>

const char *ByteQueue::front() const
{
    return m_blocks.empty() ? nullptr : m_blocks.front().constData() + m_offset;
}

qint64 ByteQueue::frontSize() const
{
    return m_blocks.empty() ? 0 : m_blocks.front().size() - m_offset;
}

bool ByteQueue::contains(char byte) const
{
    // Only the first block starts at m_offset; every later block is searched from its start.
    int offset = m_offset;
    for (const QByteArray &block : m_blocks) {
        if (std::memchr(block.constData() + offset, byte, size_t(block.size() - offset)))
            return true;
        offset = 0;
    }
    return false;
}

void ByteQueue::AddBlock(qint64 wanted)
{
    // A steady stream reuses the block it emptied last instead of asking
    // the system for fresh pages each time.
    if (m_spare.capacity() > 0) {
        m_blocks.push_back(std::move(m_spare));
        m_spare = QByteArray();
        return;
    }
    m_blocks.emplace_back();
    // Example: 100 bytes reserve 64 KiB, 1 MiB reserves 1 MiB, and 40 MiB reserves 16 MiB, with
    // the rest going to further blocks as append loops.
    m_blocks.back().reserve(int(qBound<qint64>(BlockSize, wanted, LargestBlock)));
}

void ByteQueue::append(const char *data, qint64 length)
{
    while (length > 0) {
        if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity())
            AddBlock(length);
        // Within its capacity a block takes the bytes without moving.
        QByteArray &last = m_blocks.back();
        const int piece = int(qMin<qint64>(length, last.capacity() - last.size()));
        last.append(data, piece);
        data += piece;
        length -= piece;
        m_size += piece;
    }
}

qint64 ByteQueue::consume(qint64 length)
{
    // A request for more than is held, or a negative count, is clamped to the range 0 to m_size.
    const qint64 count = qBound<qint64>(0, length, m_size);
    qint64 left = count;
    while (left > 0) {
        const qint64 inFront = frontSize();
        if (left < inFront) {
            m_offset += int(left);
            m_size -= left;
            break;
        }
        QByteArray &emptied = m_blocks.front();
        // Only one spare is kept: the emptied block with the larger capacity.
        if (emptied.capacity() > m_spare.capacity()) {
            emptied.resize(0); // keeps its memory: reserve() marked it
            m_spare = std::move(emptied);
        }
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
