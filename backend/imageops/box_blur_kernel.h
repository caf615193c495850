// The vector steps of the 4x4 box blur, on the instruction set Highway
// chose at run time. Each does a run from the start of a row and returns
// how many entries it did (whole vectors, or none where vectors do not
// pay); the caller's plain loop does the rest.
#ifndef KS_BOX_BLUR_KERNEL_H
#define KS_BOX_BLUR_KERNEL_H

#include <cstdint>

// sums[i] = r0[i] + r1[i] + r2[i] + r3[i].
uint64_t VectorColumnSums(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                          uint16_t* sums, uint64_t count);

// out[i] = (sums[i] + sums[i + step] + sums[i + 2 step] + sums[i + 3 step]) / 16.
uint64_t VectorWindowMeans(const uint16_t* sums, uint64_t step, uint8_t* out, uint64_t count);

#endif
