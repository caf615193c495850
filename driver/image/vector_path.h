// Choice between the portable stage loops and their vector forms.
//
// The vector kernels are written once on Highway (image/vector_kernels.h),
// compiled for each instruction set of the processor family and chosen at
// run time among those the processor has; those not yet moved there are
// AVX2 only, compiled per function and run when the processor has AVX2.
// Either gives the same bytes as the portable loops, which stay the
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

// True when the Highway kernels are to run: the portable path is not forced
// and Highway chose an instruction set with vectors.
bool ImageVectorKernelsEnabled();

// Test hook: true makes every stage use its portable loops until called
// again with false.
void ForceImagePortablePath(bool force);

// Test and benchmark hook: true keeps the AVX2-only kernels out, so that
// the Highway forms of the stages that prefer an AVX2 kernel run on AVX2
// and AVX-512 too, until called again with false.
void ForceImageWithoutAvx2Kernels(bool force);

#endif
