// Choice between the portable stage loops and their AVX2 forms.
//
// The AVX2 kernels are compiled per function (the build itself stays for
// the baseline instruction set) and chosen at run time when the processor
// has AVX2. They give the same bytes as the portable loops, which stay the
// fallback and the reference; tests force the portable path to compare the
// two on one machine.
#ifndef KS_VECTOR_PATH_H
#define KS_VECTOR_PATH_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KS_IMAGE_AVX2 1
#else
#define KS_IMAGE_AVX2 0
#endif

// True when the AVX2 kernels are to run: the processor has them and the
// portable path is not forced.
bool ImageVectorPathEnabled();

// Test hook: true makes every stage use its portable loops until called
// again with false.
void ForceImagePortablePath(bool force);

#endif
