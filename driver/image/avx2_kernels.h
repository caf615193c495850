// AVX2 forms of the stages' inner loops. Each returns how many units (pixels
// or bytes, as named) it converted from the start; the caller's portable
// loop finishes the rest, so widths that are not a multiple of the vector
// width and one-pixel lines give the same bytes. Call only when
// ImageVectorPathEnabled() is true.
#ifndef KS_AVX2_KERNELS_H
#define KS_AVX2_KERNELS_H

#include <cstdint>

#include "image/vector_path.h"
#include "ks_base_types.h"

#if KS_IMAGE_AVX2

// Weighted grey of interleaved pixels: low byte of (wR*R + wG*G + wB*B) /
// 10000, every weight below kAvx2GreyWeightLimit.
constexpr DWORD kAvx2GreyWeightLimit = 32768;
uint64_t Avx2WeightedGrey(const BYTE* in, BYTE* out, uint64_t pixels, const DWORD weight[3]);

// One-bit thresholding, pixels [0, n) to n / 8 bytes: bit 7 - k of a byte
// set (black) when pixel k of its eight is at most thresholds[k].
uint64_t Avx2BlackBits(const BYTE* in, const BYTE* thresholds, BYTE* out, uint64_t pixels);

// Bilinear blends (w0 a + w1 b) >> 23, w0 + w1 at most 2^23: of two rows
// with one weight pair, or byte by byte with a weight pair per byte. The
// weights go to the 16-bit multiply-adds split as w = 256 h + l, each pair
// packed as (w0's part) | (w1's part) << 16.
struct BlendWeightPairs {
    uint32_t dwHigh;
    uint32_t dwLow;
};
BlendWeightPairs SplitBlendWeights(uint32_t w0, uint32_t w1);
// Where byte i's weight pair goes in the per-byte arrays: each 32 bytes
// are held in the order that the kernel's unpacking gives them.
uint64_t BlendPairIndex(uint64_t i);
uint64_t Avx2BlendRows(const BYTE* a, const BYTE* b, uint32_t w0, uint32_t w1, BYTE* out, uint64_t bytes);

class ShufflePlan;
// A horizontally interpolated row: output byte i blends the bytes that the
// two plans gather for it, with the split weight pairs of byte i.
uint64_t Avx2InterpolateRow(const ShufflePlan& first, const ShufflePlan& second, const uint32_t* high,
                            const uint32_t* low, const BYTE* source, BYTE* out);

// Software gamma through one table (every byte) or three (interleaved
// colour pixels): bytes, or pixels, [0, n).
uint64_t Avx2GammaGrey(const BYTE* table, const BYTE* in, BYTE* out, uint64_t bytes);
uint64_t Avx2GammaColour(const BYTE (*tables)[256], const BYTE* in, BYTE* out, uint64_t pixels);

#endif

#endif
