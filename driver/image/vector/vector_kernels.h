// Vector forms of the stages' inner loops, written once on Highway and
// dispatched at run time to the best instruction set the processor has
// (NEON on Arm; SSE4, AVX2 or AVX-512 on x86; a plain form elsewhere).
// Each returns how many units (pixels or bytes, as named) it converted from
// the start; the caller's portable loop finishes the rest, so widths that
// are not a multiple of the vector width and one-pixel lines give the same
// bytes. Call only when ImageVectorKernelsEnabled() is true.
#ifndef KS_VECTOR_KERNELS_H
#define KS_VECTOR_KERNELS_H

#include <cstdint>

#include "image/vector/vector_path.h"
#include "ks_base_types.h"

// Error diffusion of one line's pixels [0, n), n < pixels (the last column
// is left to the portable loop): decisions to white[] (1 white, 0 black),
// errors to written[x + 1]; the rows are those of the portable loop.
uint64_t VectorDiffusePixels(const BYTE* line, const BYTE* below, const int16_t* read, int16_t* written, BYTE* white,
                             uint64_t pixels);

// Decisions (white[] bytes, 0 black) as bits, most significant first,
// 1 black: pixels [0, n), n a multiple of 8, to n / 8 bytes of out.
uint64_t VectorPackWhiteBytes(const BYTE* white, BYTE* out, uint64_t pixels);

// Three planes anywhere of `pixels` bytes to interleaved pixels [0, n); a
// line of three planes of `pixels` bytes from interleaved pixels.
uint64_t VectorInterleavePlanes(const BYTE* red, const BYTE* green, const BYTE* blue, BYTE* out, uint64_t pixels);
uint64_t VectorPixelsToPlanes(const BYTE* in, BYTE* out, uint64_t pixels);
// Byte `channel` (0 to 2) of every interleaved pixel.
uint64_t VectorPickChannel(const BYTE* in, BYTE* out, uint64_t pixels, unsigned channel);

// HorizontalMirror of one-byte pixels: source pixels [0, n) of the line
// (output pixels [pixels - n, pixels)).
uint64_t VectorMirrorGreyPixels(const BYTE* in, BYTE* out, uint64_t pixels);
// HorizontalMirror of three-byte pixels: source pixels [first, n), n <= pixels.
uint64_t VectorMirrorColourPixels(const BYTE* in, BYTE* out, uint64_t pixels, uint64_t first);

struct YccCoefficients;
struct YccShiftDivision;
// YCC decoding without gamma, every coefficient below
// kVectorYccCoefficientLimit in magnitude: pixels [0, n) of both lines of a
// pair, from 2x2 blocks or from planes. The shifts take the integer steps
// of `division` when it is exact for c.
constexpr INT kVectorYccCoefficientLimit = 32768;
uint64_t VectorDecodeQ9Pair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* blocks,
                            uint64_t pixels, BYTE* line0, BYTE* line1);
uint64_t VectorDecodePlanePair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* luma0,
                               const BYTE* luma1, const BYTE* cb, const BYTE* cr, uint64_t pixels, BYTE* out0,
                               BYTE* out1);

// 2x2 YCC encoding of a pair of lines: pixels [0, n), n even, to n / 2
// blocks, with the weights and chroma divisors of the portable loop and
// their single-precision forms, taken where they decide when usable.
struct YccEncodeWeights;
struct YccEncodeForms;
uint64_t VectorEncodeQ9Pair(const YccEncodeWeights& weights, const YccEncodeForms& forms, const BYTE* line0,
                            const BYTE* line1, uint64_t pixels, BYTE* out);

// The contact-sensor packings. The planned gather of one line: output bytes
// [0, n) from raw. Byte x of each of four interleaved streams (stream s at
// 4x + s) to out + s * count + x, for x in [0, n).
class ShufflePlan;
uint64_t VectorRunShufflePlan(const ShufflePlan& plan, const BYTE* raw, BYTE* out);
uint64_t VectorSplitFourWays(const BYTE* in, BYTE* out, uint64_t count);

// One-bit thresholding, pixels [0, n) to n / 8 bytes: bit 7 - k of a byte
// set (black) when pixel k of its eight is at most thresholds[k].
uint64_t VectorBlackBits(const BYTE* in, const BYTE* thresholds, BYTE* out, uint64_t pixels);

// Software gamma, byte c of every pixel of `channels` (1 to 3) bytes
// through tables[c]: pixels [0, n).
uint64_t VectorGamma(const BYTE (*tables)[256], unsigned channels, const BYTE* in, BYTE* out, uint64_t pixels);

// Weighted grey of interleaved pixels: low byte of (wR*R + wG*G + wB*B) /
// 10000, every weight below kVectorGreyWeightLimit.
constexpr DWORD kVectorGreyWeightLimit = 32768;
uint64_t VectorWeightedGrey(const BYTE* in, BYTE* out, uint64_t pixels, const DWORD weight[3]);

// Bilinear blends (w0 a + w1 b) >> 23, w0 + w1 at most 2^23: of two rows
// with one weight pair, or byte by byte with a weight pair per byte. The
// weights go to 16-bit multiply-adds split as w = 256 h + l, each pair
// packed as (w0's part) | (w1's part) << 16.
struct VectorBlendWeights {
    uint32_t dwHigh;
    uint32_t dwLow;
};
VectorBlendWeights VectorSplitBlendWeights(uint32_t w0, uint32_t w1);
// Where byte i's weight pair goes in the per-byte arrays, whose length is
// a multiple of kVectorBlendRun: each run of that many bytes is held in
// the order that the kernel's unpacking gives them, the same on every
// instruction set.
constexpr uint64_t kVectorBlendRun = 64;
uint64_t VectorBlendPairIndex(uint64_t i);
uint64_t VectorBlendRows(const BYTE* a, const BYTE* b, uint32_t w0, uint32_t w1, BYTE* out, uint64_t bytes);

// A horizontally interpolated row: output byte i blends the bytes that the
// two plans gather for it, with the split weight pairs of byte i.
uint64_t VectorInterpolateRow(const ShufflePlan& first, const ShufflePlan& second, const uint32_t* high,
                              const uint32_t* low, const BYTE* source, BYTE* out);

#endif
