// The vector step of the mean over 2x2 blocks, on the instruction set
// Highway chose at run time. It does a run from the start of a row and
// returns how many bytes it did (whole vectors, or none where vectors do
// not pay); the caller's plain loop does the rest.
#ifndef KS_COARSE_PIXEL_MEAN_KERNEL_H
#define KS_COARSE_PIXEL_MEAN_KERNEL_H

#include <cstdint>

// out[i] = (r0[i] + r1[i] + r0[i + step] + r1[i + step] + 2) / 4; out may be r0.
uint64_t VectorBlockMeans2(const uint8_t* r0, const uint8_t* r1, uint64_t step, uint8_t* out, uint64_t count);

#endif
