// Folding with carry-less multiplication after Gopal, Ozturk et al., "Fast
// CRC Computation for Generic Polynomials Using PCLMULQDQ Instruction"
// (Intel, 2009), with the bit-reflected constants of its appendix for the
// CRC-32 polynomial 0x04C11DB7. Pieces below 64 bytes, and the tail below
// 16, go to zlib.
#include "zip/zip_crc.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZIP_CRC_FOLDING 1
#endif

#ifdef ZIP_CRC_FOLDING

namespace {

alignas(16) const uint64_t K1K2[2] = {0x0154442bd4, 0x01c6e41596};
alignas(16) const uint64_t K3K4[2] = {0x01751997d0, 0x00ccaa009e};
alignas(16) const uint64_t K5K0[2] = {0x0163cd6124, 0x0000000000};
alignas(16) const uint64_t POLY[2] = {0x01db710641, 0x01f7011641};

// The CRC register (not inverted) after size bytes, size >= 64 and a
// multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t fold(uint32_t crc, const uint8_t* buf, size_t size) {
    __m128i x1 = _mm_loadu_si128((const __m128i*)(buf + 0x00));
    __m128i x2 = _mm_loadu_si128((const __m128i*)(buf + 0x10));
    __m128i x3 = _mm_loadu_si128((const __m128i*)(buf + 0x20));
    __m128i x4 = _mm_loadu_si128((const __m128i*)(buf + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
    __m128i k = _mm_load_si128((const __m128i*)K1K2);
    buf += 64;
    size -= 64;
    // Four lanes of 16 bytes folded 64 bytes ahead at a time.
    while (size >= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128((const __m128i*)(buf + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128((const __m128i*)(buf + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128((const __m128i*)(buf + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128((const __m128i*)(buf + 0x30)));
        buf += 64;
        size -= 64;
    }
    // The four lanes into one, then 16 bytes at a time.
    k = _mm_load_si128((const __m128i*)K3K4);
    const __m128i* lanes[3] = {&x2, &x3, &x4};
    for (const __m128i* lane : lanes) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, *lane), x5);
    }
    while (size >= 16) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128((const __m128i*)buf)), x5);
        buf += 16;
        size -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    __m128i x2b = _mm_clmulepi64_si128(x1, k, 0x10);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    k = _mm_loadl_epi64((const __m128i*)K5K0);
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2b);
    k = _mm_load_si128((const __m128i*)POLY);
    x2b = _mm_and_si128(x1, low32);
    x2b = _mm_clmulepi64_si128(x2b, k, 0x10);
    x2b = _mm_and_si128(x2b, low32);
    x2b = _mm_clmulepi64_si128(x2b, k, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return (uint32_t)_mm_extract_epi32(x1, 1);
}

bool can_fold() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}

}  // namespace

uint32_t zip_crc32(uint32_t crc, const uint8_t* data, size_t size) {
    if (size >= 64 && can_fold()) {
        size_t whole = size & ~(size_t)15;
        crc = ~fold(~crc, data, whole);
        data += whole;
        size -= whole;
    }
    return size ? (uint32_t)crc32(crc, data, (uInt)size) : crc;
}

#else

uint32_t zip_crc32(uint32_t crc, const uint8_t* data, size_t size) {
    return (uint32_t)crc32(crc, data, (uInt)size);
}

#endif
