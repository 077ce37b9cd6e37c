#pragma once

#include <QByteArray>

#include <mbedtls/aes.h>

// The cipher of a transfer's file data: AES in CBC mode over pieces that
// each start from the same vector, so that no piece depends on another.
// Where the processor has AES instructions, up to eight pieces are
// enciphered at once (one piece alone waits on every block before it) and a
// piece's blocks are deciphered eight at a time; elsewhere mbed TLS does it
// block after block. The output is the same either way.
class PieceCipher
{
public:
    // Pieces enciphered together: enough to keep the AES unit busy.
    static constexpr int Lanes = 8;

    PieceCipher();
    ~PieceCipher();
    PieceCipher(const PieceCipher &) = delete;
    PieceCipher &operator=(const PieceCipher &) = delete;

    enum class Direction { Encipher, Decipher };
    // `key` of 16, 24 or 32 bytes, `iv` of 16.
    void SetKey(const QByteArray &key, const QByteArray &iv, Direction direction);
    // Runs `length` bytes from `in` to `out` (which may be `in`) as pieces
    // of `pieceSize` bytes, the last one possibly shorter; `pieceSize` and
    // `length` are whole numbers of blocks.
    void Run(const unsigned char *in, unsigned char *out, qint64 length, int pieceSize) const;

    // Whether the processor's AES instructions are used.
    static bool Accelerated();

private:
    void RunSlowly(const unsigned char *in, unsigned char *out, qint64 length, int pieceSize) const;

    // mbed TLS takes the context as changeable even where it only reads it.
    mutable mbedtls_aes_context context;
    unsigned char vector[16] = {};
    Direction direction = Direction::Encipher;
};
