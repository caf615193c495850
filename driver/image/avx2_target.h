// Marks a function as compiled for AVX2 (the rest of the build is not) and
// brings in the intrinsics.
#ifndef KS_AVX2_TARGET_H
#define KS_AVX2_TARGET_H

#include "image/vector_path.h"

#if KS_IMAGE_AVX2
#include <immintrin.h>
#define KS_AVX2 __attribute__((target("avx2")))
// With fused multiply-adds as well: only for code written for them, since
// the compiler may then fuse any product and sum it meets.
#define KS_AVX2_FMA __attribute__((target("avx2,fma")))
#endif

#endif
