#pragma once

#include <QByteArray>

#include <deque>

// A first-in first-out byte buffer kept as a list of blocks: appending
// copies each byte once and taking from the front frees whole blocks, so no
// byte is moved again however much waits.
class ByteQueue
{
public:
    static constexpr qint64 MaxPiece = 16 * 1024 * 1024;

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The bytes at the front that lie in one piece of memory.
    const char *front() const;
    qint64 frontSize() const;
    bool contains(char byte) const;

    void append(const char *data, qint64 length);
    // Room for `length` (at most MaxPiece) bytes at the back, to be filled
    // and then confirmed by commit() with the count actually written there.
    char *reserve(qint64 length);
    void commit(qint64 length);
    // Drops up to `length` bytes from the front; returns how many went.
    qint64 consume(qint64 length);
    // Copies up to `maxLength` bytes from the front and drops them.
    qint64 take(char *out, qint64 maxLength);

private:
    // Large enough that a block costs little per byte, small enough that a
    // short message does not hold much memory.
    static constexpr int BlockSize = 64 * 1024;

    void Recycle(QByteArray &&block);

    std::deque<QByteArray> m_blocks;
    QByteArray m_spare; // an emptied block kept for the next
    int m_offset = 0; // bytes already taken from the first block
    qint64 m_size = 0;
    int m_reserved = 0; // bytes at the end of the last block handed out by reserve()
};
