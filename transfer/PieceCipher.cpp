#include "PieceCipher.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEVRA_AESNI 1
#endif

namespace {
constexpr int Block = 16;
// Pieces enciphered together in 128-bit registers.
constexpr int NarrowLanes = PieceCipher::Lanes / 2;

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

// Enciphers `count` (at most NarrowLanes) pieces of `blocks` blocks each, which
// lie `stride` bytes apart: their chains are independent, so one round of
// every piece is issued before the next round of any.
__attribute__((target("aes,sse2"))) void EncipherLanes(const RoundKeys &keys, const unsigned char *iv,
    const unsigned char *in, unsigned char *out, int count, qint64 blocks, int stride)
{
    __m128i state[NarrowLanes];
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

// The round keys twice over, for two blocks to a register.
struct WideRoundKeys
{
    __m256i key[15];
};

__attribute__((target("vaes,avx2,aes,sse2"))) WideRoundKeys Widen(const RoundKeys &keys)
{
    WideRoundKeys wide;
    for (int i = 0; i <= keys.rounds; ++i)
        wide.key[i] = _mm256_broadcastsi128_si256(keys.key[i]);
    return wide;
}

// Enciphers Lanes pieces of `blocks` blocks each, which lie `stride` bytes
// apart, as EncipherLanes does fewer: block i of two pieces shares a register.
__attribute__((target("vaes,avx2,aes,sse2"))) void EncipherWideLanes(const RoundKeys &keys, const unsigned char *iv,
    const unsigned char *in, unsigned char *out, qint64 blocks, int stride)
{
    constexpr int Registers = PieceCipher::Lanes / 2;
    const WideRoundKeys wide = Widen(keys);
    __m256i state[Registers];
    const __m256i start = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(iv)));
    for (int lane = 0; lane < Registers; ++lane)
        state[lane] = start;
    for (qint64 block = 0; block < blocks; ++block) {
        const qint64 offset = block * Block;
        for (int lane = 0; lane < Registers; ++lane) {
            const unsigned char *low = in + 2 * lane * stride + offset;
            const __m256i plain = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(low + stride)), 1);
            state[lane] = _mm256_xor_si256(_mm256_xor_si256(state[lane], plain), wide.key[0]);
        }
        for (int round = 1; round < keys.rounds; ++round) {
            for (int lane = 0; lane < Registers; ++lane)
                state[lane] = _mm256_aesenc_epi128(state[lane], wide.key[round]);
        }
        for (int lane = 0; lane < Registers; ++lane) {
            state[lane] = _mm256_aesenclast_epi128(state[lane], wide.key[keys.rounds]);
            unsigned char *low = out + 2 * lane * stride + offset;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(low), _mm256_castsi256_si128(state[lane]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(low + stride), _mm256_extracti128_si256(state[lane], 1));
        }
    }
}

// Deciphers one piece as DecipherPiece does, sixteen blocks at a time, two
// to a register; the last blocks short of sixteen go through DecipherPiece.
__attribute__((target("vaes,avx2,aes,sse2"))) void DecipherWidePiece(
    const RoundKeys &keys, const unsigned char *iv, const unsigned char *in, unsigned char *out, qint64 blocks)
{
    constexpr int Registers = 8;
    constexpr int Group = 2 * Registers;
    const WideRoundKeys wide = Widen(keys);
    __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i *>(iv));
    qint64 first = 0;
    for (; first + Group <= blocks; first += Group) {
        const unsigned char *from = in + first * Block;
        __m256i state[Registers];
        __m256i chain[Registers];
        for (int i = 0; i < Registers; ++i) {
            const __m256i cipher = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + 2 * i * Block));
            state[i] = _mm256_xor_si256(cipher, wide.key[0]);
            chain[i] = i == 0
                ? _mm256_inserti128_si256(_mm256_castsi128_si256(previous), _mm256_castsi256_si128(cipher), 1)
                : _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + (2 * i - 1) * Block));
        }
        previous = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + (Group - 1) * Block));
        for (int round = 1; round < keys.rounds; ++round) {
            for (int i = 0; i < Registers; ++i)
                state[i] = _mm256_aesdec_epi128(state[i], wide.key[round]);
        }
        for (int i = 0; i < Registers; ++i) {
            state[i] = _mm256_aesdeclast_epi128(state[i], wide.key[keys.rounds]);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i *>(out + (first + 2 * i) * Block), _mm256_xor_si256(state[i], chain[i]));
        }
    }
    if (first < blocks) {
        unsigned char chain[Block];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(chain), previous);
        DecipherPiece(keys, chain, in + first * Block, out + first * Block, blocks - first);
    }
}
#endif
} // namespace

PieceCipher::Engine PieceCipher::Best()
{
#ifdef ZEVRA_AESNI
    static const Engine best = !__builtin_cpu_supports("aes")              ? Engine::Plain
        : __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx2") ? Engine::WideAesNi
                                                                           : Engine::AesNi;
    return best;
#else
    return Engine::Plain;
#endif
}

PieceCipher::PieceCipher(Engine engine)
    : engine(std::min(engine, Best()))
{
    mbedtls_aes_init(&context);
}

PieceCipher::~PieceCipher()
{
    mbedtls_aes_free(&context);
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
    if (engine == Engine::Plain) {
        RunSlowly(in, out, length, pieceSize);
        return;
    }
    const RoundKeys keys = LoadKeys(context);
    const bool wide = engine == Engine::WideAesNi;
    if (direction == Direction::Decipher) {
        for (qint64 offset = 0; offset < length; offset += pieceSize) {
            const qint64 piece = std::min<qint64>(pieceSize, length - offset);
            if (wide)
                DecipherWidePiece(keys, vector, in + offset, out + offset, piece / Block);
            else
                DecipherPiece(keys, vector, in + offset, out + offset, piece / Block);
        }
        return;
    }
    // Whole pieces go in groups; a shorter last piece runs alone.
    const qint64 whole = length / pieceSize;
    for (qint64 first = 0; first < whole;) {
        const qint64 offset = first * pieceSize;
        if (wide && whole - first >= Lanes) {
            EncipherWideLanes(keys, vector, in + offset, out + offset, pieceSize / Block, pieceSize);
            first += Lanes;
            continue;
        }
        const int count = int(std::min<qint64>(NarrowLanes, whole - first));
        EncipherLanes(keys, vector, in + offset, out + offset, count, pieceSize / Block, pieceSize);
        first += count;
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
