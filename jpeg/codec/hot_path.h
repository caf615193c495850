// Hot codec routines are built twice on x86-64, for AVX2 and for the base
// instruction set, and the loader picks the one the processor runs; the
// arithmetic is the same integer arithmetic, so the output is too. Sanitizer
// builds keep one version: the loader's choice runs before a sanitizer's
// runtime is ready.
#ifndef KS_JPEG_HOT_PATH_H
#define KS_JPEG_HOT_PATH_H

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KS_JPEG_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KS_JPEG_SANITIZED 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(KS_JPEG_SANITIZED)
#define KS_HOT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KS_HOT_CLONES
#endif

#endif
