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

// Three planes anywhere of `pixels` bytes to interleaved pixels.
uint64_t Avx2InterleavePlanes(const BYTE* red, const BYTE* green, const BYTE* blue, BYTE* out, uint64_t pixels);

// Byte `channel` (0 to 2) of every interleaved pixel.
uint64_t Avx2PickChannel(const BYTE* in, BYTE* out, uint64_t pixels, unsigned channel);

struct YccCoefficients;
struct YccShiftDivision;
// YCC decoding without gamma, every coefficient below
// kVectorYccCoefficientLimit (image/vector_kernels.h) in magnitude: pixels
// [0, n) of both lines of a pair, from 2x2 blocks or from planes. The
// shifts take the integer steps of `division` when it is exact for c.
uint64_t Avx2DecodeQ9Pair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* blocks,
                          uint64_t pixels, BYTE* line0, BYTE* line1);
uint64_t Avx2DecodePlanePair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* luma0,
                             const BYTE* luma1, const BYTE* cb, const BYTE* cr, uint64_t pixels, BYTE* out0,
                             BYTE* out1);

// 2x2 YCC encoding of a pair of lines: pixels [0, n), n even, to n / 2
// blocks; weights and chroma divisors as the portable loop holds them, and
// their single-precision forms, taken where they decide when usable.
struct YccEncodeForms;
uint64_t Avx2EncodeQ9Pair(double kr, double kg, double kb, double redDivisor, double blueDivisor,
                          const YccEncodeForms& forms, const BYTE* line0, const BYTE* line1, uint64_t pixels,
                          BYTE* out);

// Byte x of each of four interleaved streams (stream s at 4x + s) to
// out + s * count + x, for x in [0, n).
uint64_t Avx2SplitFourWays(const BYTE* in, BYTE* out, uint64_t count);

class ShufflePlan;
// The planned gather of one line: output bytes [0, n) from raw.
uint64_t Avx2RunShufflePlan(const ShufflePlan& plan, const BYTE* raw, BYTE* out);

#endif

#endif
