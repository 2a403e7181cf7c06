#include "store/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BOX_CRC32_CLMUL 1
#include <immintrin.h>
#endif

// zlib's CRC-32 is the format's own (reflected 0xEDB88320). On x86-64 a
// frame of 64 bytes or more is folded whole with carry-less multiplication
// instead, which is several times faster again: a box of 30 MB is checked
// at every opening, a frame at a time.

#ifdef BOX_CRC32_CLMUL
namespace {

#define BOX_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

BOX_CLMUL_TARGET inline __m128i load(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// One 128-bit step: x times the folding constants, plus the next block.
BOX_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

// The CRC of `size` bytes (size >= 64). The constants are the
// bit-reflected folding constants of the polynomial and its Barrett
// reduction (Intel, "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ Instruction").
//
// A frame is rarely a multiple of 16 bytes. Zero bytes read into a zero
// register leave it zero, so the data is folded as if it began with `pad`
// zero bytes, with the starting register applied where the data really
// begins: the first block is the data's first bytes shifted right by `pad`,
// each later block an unaligned load, and no byte is left for a table.
BOX_CLMUL_TARGET std::uint32_t crcClmul(const unsigned char *data, std::size_t size)
{
    alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4ULL, 0x01c6e41596ULL};
    alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0ULL, 0x00ccaa009eULL};
    alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124ULL, 0x0000000000ULL};
    alignas(16) static const std::uint64_t poly[] = {0x01db710641ULL, 0x01f7011641ULL};
    // Byte-shuffle indices (0x80 gives a zero byte): from kShift + 16 - pad,
    // the bytes move pad places up and the front is zero; from
    // kShift + 32 - pad, the bytes from 16 - pad on move to the front.
    alignas(16) static const unsigned char kShift[48] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

    const std::size_t pad = (16 - size % 16) % 16;
    // The starting register, ~0, over the data's first four bytes; with a
    // pad of 13 or more, some of them fall in the second block.
    const __m128i start = _mm_setr_epi32(-1, 0, 0, 0);
    __m128i x1 = _mm_shuffle_epi8(_mm_xor_si128(load(data), start), load(kShift + 16 - pad));
    __m128i x2 = _mm_xor_si128(load(data + 16 - pad), _mm_shuffle_epi8(start, load(kShift + 32 - pad)));
    __m128i x3 = load(data + 32 - pad);
    __m128i x4 = load(data + 48 - pad);
    const unsigned char *buf = data + 64 - pad;
    std::size_t len = size - 64 + pad;
    __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i *>(k1k2));

    while (len >= 64) {
        x1 = fold(x1, x0, load(buf));
        x2 = fold(x2, x0, load(buf + 16));
        x3 = fold(x3, x0, load(buf + 32));
        x4 = fold(x4, x0, load(buf + 48));
        buf += 64;
        len -= 64;
    }

    x0 = _mm_load_si128(reinterpret_cast<const __m128i *>(k3k4));
    x1 = fold(x1, x0, x2);
    x1 = fold(x1, x0, x3);
    x1 = fold(x1, x0, x4);
    while (len >= 16) {
        x1 = fold(x1, x0, load(buf));
        buf += 16;
        len -= 16;
    }

    // 128 bits to 64.
    __m128i t = _mm_clmulepi64_si128(x1, x0, 0x10);
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k5k0));
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, t);

    // Barrett reduction to 32 bits.
    x0 = _mm_load_si128(reinterpret_cast<const __m128i *>(poly));
    t = _mm_and_si128(x1, mask);
    t = _mm_clmulepi64_si128(t, x0, 0x10);
    t = _mm_and_si128(t, mask);
    t = _mm_clmulepi64_si128(t, x0, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return ~std::uint32_t(_mm_extract_epi32(x1, 1));
}

bool hasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

} // namespace
#endif

std::uint32_t boxCrc32(const unsigned char *data, std::size_t size)
{
#ifdef BOX_CRC32_CLMUL
    if (size >= 64 && hasClmul()) {
        return crcClmul(data, size);
    }
#endif
    return std::uint32_t(crc32_z(0, data, size));
}
