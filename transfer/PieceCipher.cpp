#include "PieceCipher.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEVRA_AESNI 1
#endif

namespace {
constexpr int Block = 16;

#ifdef ZEVRA_AESNI
// The round keys as mbed TLS expands them: the standard schedule for
// enciphering, the equivalent inverse one (reversed, mixed) for deciphering,
// which is what the AES instructions take.
struct RoundKeys
{
    __m128i key[15];
    int rounds;
};

__attribute__((target("aes,sse2"))) RoundKeys LoadKeys(const mbedtls_aes_context &context)
{
    RoundKeys keys;
    keys.rounds = context.nr;
    const auto *rk = reinterpret_cast<const __m128i *>(context.rk);
    for (int i = 0; i <= keys.rounds; ++i)
        keys.key[i] = _mm_loadu_si128(rk + i);
    return keys;
}

// Enciphers `count` (at most Lanes) pieces of `blocks` blocks each, which
// lie `stride` bytes apart: their chains are independent, so one round of
// every piece is issued before the next round of any.
__attribute__((target("aes,sse2"))) void EncipherLanes(const RoundKeys &keys, const unsigned char *iv,
    const unsigned char *in, unsigned char *out, int count, qint64 blocks, int stride)
{
    __m128i state[PieceCipher::Lanes];
    const __m128i start = _mm_loadu_si128(reinterpret_cast<const __m128i *>(iv));
    for (int lane = 0; lane < count; ++lane)
        state[lane] = start;
    for (qint64 block = 0; block < blocks; ++block) {
        const qint64 offset = block * Block;
        for (int lane = 0; lane < count; ++lane) {
            const __m128i plain = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + lane * stride + offset));
            state[lane] = _mm_xor_si128(_mm_xor_si128(state[lane], plain), keys.key[0]);
        }
        for (int round = 1; round < keys.rounds; ++round) {
            for (int lane = 0; lane < count; ++lane)
                state[lane] = _mm_aesenc_si128(state[lane], keys.key[round]);
        }
        for (int lane = 0; lane < count; ++lane) {
            state[lane] = _mm_aesenclast_si128(state[lane], keys.key[keys.rounds]);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + lane * stride + offset), state[lane]);
        }
    }
}

// Deciphers one piece: each block needs only its own cipher text and the
// one before it, so eight go through the rounds together. All eight are
// read before any is written, which lets `out` be `in`.
__attribute__((target("aes,sse2"))) void DecipherPiece(
    const RoundKeys &keys, const unsigned char *iv, const unsigned char *in, unsigned char *out, qint64 blocks)
{
    constexpr int Group = 8;
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i *>(iv));
    for (qint64 first = 0; first < blocks; first += Group) {
        const int count = int(std::min<qint64>(Group, blocks - first));
        __m128i cipher[Group];
        __m128i state[Group];
        for (int i = 0; i < count; ++i) {
            cipher[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + (first + i) * Block));
            state[i] = _mm_xor_si128(cipher[i], keys.key[0]);
        }
        for (int round = 1; round < keys.rounds; ++round) {
            for (int i = 0; i < count; ++i)
                state[i] = _mm_aesdec_si128(state[i], keys.key[round]);
        }
        for (int i = 0; i < count; ++i) {
            state[i] = _mm_aesdeclast_si128(state[i], keys.key[keys.rounds]);
            const __m128i chain = i == 0 ? previous : cipher[i - 1];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + (first + i) * Block), _mm_xor_si128(state[i], chain));
        }
        previous = cipher[count - 1];
    }
}
#endif
} // namespace

PieceCipher::PieceCipher()
{
    mbedtls_aes_init(&context);
}

PieceCipher::~PieceCipher()
{
    mbedtls_aes_free(&context);
}

bool PieceCipher::Accelerated()
{
#ifdef ZEVRA_AESNI
    static const bool present = __builtin_cpu_supports("aes");
    return present;
#else
    return false;
#endif
}

void PieceCipher::SetKey(const QByteArray &key, const QByteArray &iv, Direction how)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto bits = unsigned(key.size() * 8);
    if (how == Direction::Encipher)
        mbedtls_aes_setkey_enc(&context, bytes, bits);
    else
        mbedtls_aes_setkey_dec(&context, bytes, bits);
    std::memcpy(vector, iv.constData(), std::min<size_t>(sizeof(vector), size_t(iv.size())));
    direction = how;
}

void PieceCipher::Run(const unsigned char *in, unsigned char *out, qint64 length, int pieceSize) const
{
#ifdef ZEVRA_AESNI
    if (!Accelerated()) {
        RunSlowly(in, out, length, pieceSize);
        return;
    }
    const RoundKeys keys = LoadKeys(context);
    if (direction == Direction::Decipher) {
        for (qint64 offset = 0; offset < length; offset += pieceSize) {
            const qint64 piece = std::min<qint64>(pieceSize, length - offset);
            DecipherPiece(keys, vector, in + offset, out + offset, piece / Block);
        }
        return;
    }
    // Whole pieces go in groups; a shorter last piece runs alone.
    const qint64 whole = length / pieceSize;
    for (qint64 first = 0; first < whole; first += Lanes) {
        const int count = int(std::min<qint64>(Lanes, whole - first));
        const qint64 offset = first * pieceSize;
        EncipherLanes(keys, vector, in + offset, out + offset, count, pieceSize / Block, pieceSize);
    }
    const qint64 rest = length - whole * pieceSize;
    if (rest > 0) {
        const qint64 offset = whole * pieceSize;
        EncipherLanes(keys, vector, in + offset, out + offset, 1, rest / Block, pieceSize);
    }
#else
    RunSlowly(in, out, length, pieceSize);
#endif
}

void PieceCipher::RunSlowly(const unsigned char *in, unsigned char *out, qint64 length, int pieceSize) const
{
    const int mode = direction == Direction::Encipher ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT;
    // mbed TLS's CBC keeps its own copy of each block, so it too may write
    // where it reads.
    for (qint64 offset = 0; offset < length; offset += pieceSize) {
        const qint64 piece = std::min<qint64>(pieceSize, length - offset);
        unsigned char iv[sizeof(vector)];
        std::memcpy(iv, vector, sizeof(iv));
        mbedtls_aes_crypt_cbc(&context, mode, size_t(piece), iv, in + offset, out + offset);
    }
}
