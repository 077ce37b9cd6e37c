#pragma once

#include <QByteArray>

#include <deque>

// A first-in first-out byte buffer kept as a list of blocks: appending
// copies each byte once and taking from the front frees whole blocks, so no
// byte is moved again however much waits.
class ByteQueue
{
public:
    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The bytes at the front that lie in one piece of memory.
    const char *front() const;
    qint64 frontSize() const;
    bool contains(char byte) const;

    void append(const char *data, qint64 length);
    // Drops up to `length` bytes from the front; returns how many went.
    qint64 consume(qint64 length);
    // Copies up to `maxLength` bytes from the front and drops them.
    qint64 take(char *out, qint64 maxLength);

private:
    // A short message takes a block of this size; a large write takes one
    // of its own size, up to the largest.
    static constexpr int BlockSize = 64 * 1024;
    static constexpr int LargestBlock = 16 * 1024 * 1024;

    void AddBlock(qint64 wanted);

    std::deque<QByteArray> m_blocks; // none of them empty
    int m_offset = 0; // bytes already taken from the first block
    qint64 m_size = 0;
    QByteArray m_spare; // an emptied block kept for the next one needed
};
