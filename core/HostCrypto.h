#pragma once

#include <QByteArray>

// The service's message cipher. A message is the AES-256-CBC encipherment of
// the padded data, followed by a clear trailer naming the key variant, the
// two key integers and the fill length; its head is reversed, and the length
// of the reversed part rides along as a scaled double at the end.
class HostCrypto
{
public:
    static constexpr int TrailerSize = 13;
    static constexpr int ReversalSize = 8;
    static constexpr double ReversalScale = 2.654321012345679;

    static QByteArray Encrypt(QByteArray data);
    // The plain bytes, or an empty array for anything that is not a message.
    static QByteArray Decrypt(QByteArray message);
    // The 32-byte key of variant v for the integers b and a, or an empty
    // array for a variant outside 'a' to 'j'.
    static QByteArray PrepareKey(int b, int a, unsigned char v);
};
