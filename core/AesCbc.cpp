/*
 * Enciphers or deciphers whole blocks with AES-256 in CBC mode through mbedtls. Encrypt and
 * Decrypt differ only in the direction they pass to one shared routine, which checks the sizes,
 * sets the key for that direction and runs the chain over a copy of the vector.
 */
#include "AesCbc.h"

#include <mbedtls/aes.h>

namespace {
QByteArray Run(const QByteArray &key, const QByteArray &iv, const QByteArray &data, int mode)
{
    // Any wrong size gives an empty array, which a caller cannot tell apart from the result of
    // empty input.
    if (key.size() != AesCbc::KeySize || iv.size() != AesCbc::BlockSize || data.size() % AesCbc::BlockSize != 0)
        return QByteArray();
    if (data.isEmpty())
        return QByteArray();

    mbedtls_aes_context context;
    mbedtls_aes_init(&context);
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    if (mode == MBEDTLS_AES_ENCRYPT)
        mbedtls_aes_setkey_enc(&context, keyBytes, AesCbc::KeySize * 8);
    else
        mbedtls_aes_setkey_dec(&context, keyBytes, AesCbc::KeySize * 8);

    unsigned char vector[AesCbc::BlockSize];
    // The CBC call overwrites the vector it is given, so it works on a copy and the caller's iv
    // stays as it was.
    memcpy(vector, iv.constData(), AesCbc::BlockSize);
    QByteArray out(data.size(), Qt::Uninitialized);
    mbedtls_aes_crypt_cbc(&context, mode, size_t(data.size()), vector,
        reinterpret_cast<const unsigned char *>(data.constData()), reinterpret_cast<unsigned char *>(out.data()));
    mbedtls_aes_free(&context);
    return out;
}
} // namespace

QByteArray AesCbc::Encrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    return Run(key, iv, data, MBEDTLS_AES_ENCRYPT);
}

QByteArray AesCbc::Decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    return Run(key, iv, data, MBEDTLS_AES_DECRYPT);
}
