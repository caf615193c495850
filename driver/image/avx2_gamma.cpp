// AVX2 software gamma: 256-entry byte tables through byte shuffles. Each
// half of a table (bytes below 128, and the rest with their top bit
// flipped) is eight rows of sixteen. Adding 0x70 - 16h (saturating) to a
// byte below 128 keeps its top bit clear, and its low four bits, exactly
// when it lies in row h or an earlier one, so a shuffle of row h's entries
// yields them only for those bytes (the shuffle yields 0 where the top bit
// is set). With row h stored as the XOR of rows h and h + 1 (the last as
// it is), the XOR of a half's eight shuffles leaves each byte its own row's
// entry. Colour pixels go through the planes and back, 32 pixels a step.
// The two halves share their indices: a byte's place within its half gives
// them, and its top bit picks the half's result.
#include "image/avx2_kernels.h"
#include "image/avx2_rgb_interleave.h"

#if KS_IMAGE_AVX2

namespace {

// Row h of each half XOR row h + 1 of the same half, in both 16-byte
// halves of a vector: rows 0-7 for bytes below 128, 8-15 for the rest.
struct ShuffleTable {
    __m256i row[16];
};

KS_AVX2 inline ShuffleTable LoadTable(const BYTE* table) {
    ShuffleTable t;
    for (int half = 0; half < 2; ++half) {
        __m128i next = _mm_setzero_si128();
        for (int h = 7; h >= 0; --h) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 128 * half + 16 * h));
            t.row[8 * half + h] = _mm256_broadcastsi128_si256(_mm_xor_si128(row, next));
            next = row;
        }
    }
    return t;
}

// Both halves take the same indices, made from the byte's place within its
// half; the byte's top bit then picks the half's result.
KS_AVX2 inline __m256i Lookup(const ShuffleTable& t, __m256i bytes) {
    const __m256i within = _mm256_and_si256(bytes, _mm256_set1_epi8(0x7F));
    __m256i low = _mm256_setzero_si256();
    __m256i high = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int h = 0; h < 8; ++h) {
        const __m256i index = _mm256_adds_epu8(within, _mm256_set1_epi8(static_cast<char>(0x70 - 16 * h)));
        low = _mm256_xor_si256(low, _mm256_shuffle_epi8(t.row[h], index));
        high = _mm256_xor_si256(high, _mm256_shuffle_epi8(t.row[8 + h], index));
    }
    return _mm256_blendv_epi8(low, high, bytes);
}

KS_AVX2 inline __m128i Load(const BYTE* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

KS_AVX2 uint64_t Avx2GammaGrey(const BYTE* table, const BYTE* in, BYTE* out, uint64_t bytes) {
    const ShuffleTable t = LoadTable(table);
    uint64_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Lookup(t, v));
    }
    return i;
}

KS_AVX2 uint64_t Avx2GammaColour(const BYTE (*tables)[256], const BYTE* in, BYTE* out, uint64_t pixels) {
    const ShuffleTable red = LoadTable(tables[0]);
    const ShuffleTable green = LoadTable(tables[1]);
    const ShuffleTable blue = LoadTable(tables[2]);
    const RgbInterleaveMasks interleave = LoadRgbInterleaveMasks();
    const BYTE(&toPlanes)[3][3][16] = RgbDeinterleaveMaskBytes();
    __m128i planeMask[3][3];
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 3; ++v) {
            planeMask[c][v] = Load(toPlanes[c][v]);
        }
    }
    uint64_t x = 0;
    for (; x + 32 <= pixels; x += 32) {
        __m128i plane[2][3];
#pragma GCC unroll 2
        for (unsigned half = 0; half < 2; ++half) {
            const BYTE* p = in + 3 * (x + 16 * half);
            const __m128i part[3] = {Load(p), Load(p + 16), Load(p + 32)};
#pragma GCC unroll 3
            for (unsigned c = 0; c < 3; ++c) {
                plane[half][c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(part[0], planeMask[c][0]),
                                                           _mm_shuffle_epi8(part[1], planeMask[c][1])),
                                              _mm_shuffle_epi8(part[2], planeMask[c][2]));
            }
        }
        const __m256i r = Lookup(red, _mm256_set_m128i(plane[1][0], plane[0][0]));
        const __m256i g = Lookup(green, _mm256_set_m128i(plane[1][1], plane[0][1]));
        const __m256i b = Lookup(blue, _mm256_set_m128i(plane[1][2], plane[0][2]));
        StoreInterleavedRgb(interleave, _mm256_castsi256_si128(r), _mm256_castsi256_si128(g),
                            _mm256_castsi256_si128(b), out + 3 * x);
        StoreInterleavedRgb(interleave, _mm256_extracti128_si256(r, 1), _mm256_extracti128_si256(g, 1),
                            _mm256_extracti128_si256(b, 1), out + 3 * x + 48);
    }
    return x;
}

#endif
