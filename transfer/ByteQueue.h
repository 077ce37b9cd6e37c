#pragma once

#include <QByteArray>

// A first-in first-out byte buffer that consumes from the front by moving an
// offset, so that taking bytes costs what is taken, not what is left.
class ByteQueue
{
public:
    qint64 size() const { return m_data.size() - m_offset; }
    bool isEmpty() const { return size() == 0; }
    const char *front() const { return m_data.constData() + m_offset; }
    bool contains(char byte) const;

    void append(const char *data, qint64 length);
    // Drops up to `length` bytes from the front; returns how many went.
    qint64 consume(qint64 length);
    // Copies up to `maxLength` bytes from the front and drops them.
    qint64 take(char *out, qint64 maxLength);

private:
    QByteArray m_data;
    int m_offset = 0;
};
