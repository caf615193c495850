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

// 2x2 YCC encoding of a pair of lines: pixels [0, n), n even, to n / 2
// blocks; weights and chroma divisors as the portable loop holds them, and
// their single-precision forms, taken where they decide when usable.
struct YccEncodeForms;
uint64_t Avx2EncodeQ9Pair(double kr, double kg, double kb, double redDivisor, double blueDivisor,
                          const YccEncodeForms& forms, const BYTE* line0, const BYTE* line1, uint64_t pixels,
                          BYTE* out);

#endif

#endif
