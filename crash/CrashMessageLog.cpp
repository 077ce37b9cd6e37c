/*
 * Keeps the newest messages as UTF-16 big-endian bytes in one of two equal buffers, which are
 * allocated on the first Append. Append converts the text and, when it would not fit, first
 * compacts the kept tail into the other buffer. It then copies the text behind what is held and
 * publishes the buffer index and length as one atomic word. Published and Text read only that word
 * and the bytes below the length it gives.
 */
#include "CrashMessageLog.h"

#include <QtEndian>

#include <cstring>

namespace {
// The top bit of the published word selects buffer 1 and the lower bits hold the used length:
// buffer 1 holding 40 bytes is stored as BufferBit | 40, and buffer 0 holding 40 bytes as plain
// 40.
const quint64 BufferBit = quint64(1) << 63;

bool IsLineEnd(const char *at)
{
    // Callers pass only even offsets, because every stored length is even, so a match is always
    // one whole UTF-16 CR followed by LF.
    static const char CrLf[] = { 0, '\r', 0, '\n' };
    return memcmp(at, CrLf, 4) == 0;
}
} // namespace

// The capacity is at least 16 and rounded down to an even number, so it holds whole UTF-16 units:
// 17 gives 16, and 5 also gives 16.
CrashMessageLog::CrashMessageLog(int capacity)
    : m_capacity(quint32(qMax(capacity, 16)) & ~1u)
{ }

CrashMessageLog::~CrashMessageLog() = default;

void CrashMessageLog::Append(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToBigEndian<quint16>(text.utf16(), text.size(), bytes.data());
    // A message longer than the whole capacity keeps only its last bytes; the capacity is even, so
    // no UTF-16 unit is split.
    if (quint32(bytes.size()) > m_capacity)
        bytes = bytes.right(int(m_capacity));
    const quint32 length = quint32(bytes.size());
    if (!m_buffers[0]) {
        m_buffers[0].reset(new char[m_capacity]);
        m_buffers[1].reset(new char[m_capacity]);
    }

    if (m_used + length > m_capacity) {
        // Keep the newest lines of up to half the capacity, so that the next
        // compaction is half a capacity of messages away.
        const quint32 keep = qMin(m_used, qMin(m_capacity / 2, m_capacity - length)) & ~1u;
        quint32 from = m_used - keep;
        const char *old = m_buffers[m_active].get();
        quint32 lineStart = from;
        while (lineStart + 4 <= m_used && !IsLineEnd(old + lineStart))
            lineStart += 2;
        if (lineStart + 4 <= m_used)
            from = lineStart + 4;
        const int other = 1 - m_active;
        // The copy goes into the unpublished buffer, so a reader of the published one sees no
        // change until Publish runs at the end.
        memcpy(m_buffers[other].get(), old + from, m_used - from);
        m_used -= from;
        m_active = other;
    }
    memcpy(m_buffers[m_active].get() + m_used, bytes.constData(), length);
    m_used += length;
    Publish(m_active, m_used);
}

QString CrashMessageLog::Text() const
{
    const View view = Published();
    QString text(int(view.size / 2), Qt::Uninitialized);
    qFromBigEndian<quint16>(view.data, view.size / 2, text.data());
    return text;
}

CrashMessageLog::View CrashMessageLog::Published() const
{
    const quint64 published = m_published.load(std::memory_order_acquire);
    View view;
    if (!m_buffers[0])
        return view;
    view.data = m_buffers[(published & BufferBit) ? 1 : 0].get();
    view.size = quint32(published & ~BufferBit);
    return view;
}

void CrashMessageLog::Publish(int buffer, quint32 used)
{
    m_published.store((buffer ? BufferBit : 0) | used, std::memory_order_release);
}
