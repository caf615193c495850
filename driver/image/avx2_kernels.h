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

#endif

#endif
