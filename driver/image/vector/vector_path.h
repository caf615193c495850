// Choice between the portable stage loops and their vector forms.
//
// The vector kernels are written once on Highway (image/vector_kernels.h),
// compiled for each instruction set of the processor family and chosen at
// run time among those the processor has. They give the same bytes as the
// portable loops, which stay the fallback and the reference; tests force
// the portable path (and restrict Highway's choice) to compare the two on
// one machine.
#ifndef KS_VECTOR_PATH_H
#define KS_VECTOR_PATH_H

// True when the Highway kernels are to run: the portable path is not forced
// and Highway chose an instruction set with vectors.
bool ImageVectorKernelsEnabled();

// Test hook: true makes every stage use its portable loops until called
// again with false.
void ForceImagePortablePath(bool force);

#endif
