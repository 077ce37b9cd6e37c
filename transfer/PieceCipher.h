#pragma once

#include <QByteArray>

#include <mbedtls/aes.h>

// The cipher of a transfer's file data: AES in CBC mode over pieces that
// each start from the same vector, so that no piece depends on another.
// Where the processor has AES instructions, up to eight pieces are
// enciphered at once (one piece alone waits on every block before it) and a
// piece's blocks are deciphered eight at a time; where it has them for
// 256-bit registers too, sixteen of each, two to a register. Elsewhere
// mbed TLS does it block after block. The output is the same either way.
class PieceCipher
{
public:
    // Pieces enciphered together: enough to keep the widest AES unit busy.
    static constexpr int Lanes = 16;

    // The instructions the cipher runs on, each faster than the one before.
    enum class Engine { Plain, AesNi, WideAesNi };
    // The fastest this processor has.
    static Engine Best();

    // On `engine`, or on the fastest this processor has if it lacks that.
    explicit PieceCipher(Engine engine = Best());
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

private:
    void RunSlowly(const unsigned char *in, unsigned char *out, qint64 length, int pieceSize) const;

    const Engine engine;

    // mbed TLS takes the context as changeable even where it only reads it.
    mutable mbedtls_aes_context context;
    unsigned char vector[16] = {};
    Direction direction = Direction::Encipher;
};
