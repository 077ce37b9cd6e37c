#pragma once

#include <QByteArray>

// AES-256 in CBC mode over whole blocks. Callers do their own padding, since
// each of the program's formats pads in its own way.
class AesCbc
{
public:
    static constexpr int KeySize = 32;
    static constexpr int BlockSize = 16;

    // Both return an empty array when the key is not 32 bytes, the vector
    // not 16 bytes, or the data not a whole number of blocks.
    static QByteArray Encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data);
    static QByteArray Decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data);
    // The all-zero vector that the service's formats encipher with, one
    // array shared by every caller.
    static const QByteArray &ZeroIv()
    {
        static const QByteArray zeros(BlockSize, '\0');
        return zeros;
    }
};
