#pragma once

#include <QByteArray>

// The service's key derivations as pure functions of their secret, so that
// the program (which reads the secret from its settings) and the stand-in
// service (which owns its own) derive the same keys.
class KeyDerivation
{
public:
    // The 32-byte key of a host packet: SHA-256 over the seed, the variant
    // byte and the big-endian integers b and a. Empty for a variant outside
    // 'a' to 'j'.
    static QByteArray HostPacketKey(const QByteArray &seed, int b, int a, unsigned char variant);
    // The 32-byte key of a hashcode payload: SHA-256 over the secret of its
    // key letter and the big-endian parameters p1 and p2. Empty when either
    // parameter is zero.
    static QByteArray HashcodeKey(const QByteArray &secret, int p1, int p2);
};
