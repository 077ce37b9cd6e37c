#pragma once

#include <QByteArray>

// The stand-in's own encoding of the service's message cipher: it shares
// only the AES primitive and the key derivation with the program, and keys
// it with the service's built-in seed.
class StandinCipher
{
public:
    static QByteArray Seal(const QByteArray &plain);
    // The plain bytes, or an empty array when the message does not open.
    static QByteArray Open(const QByteArray &message);
};
