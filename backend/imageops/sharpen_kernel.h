// The vector step of the 3x3 sharpening, on the instruction set Highway
// chose at run time.
#ifndef KS_SHARPEN_KERNEL_H
#define KS_SHARPEN_KERNEL_H

#include <cstdint>

// out[i] = clamp((16 centre[i] - (sums[i - step] + sums[i] + sums[i + step])) / 7, 0, 255),
// the division rounding toward zero: the sharpening at the backend's level
// from the column sums of its three rows. Returns how many entries it did
// from the start (whole vectors, or none without vectors); the caller's
// plain loop does the rest.
uint64_t VectorSharpenRun(const uint16_t* sums, uint64_t step, const uint8_t* centre, uint8_t* out,
                          uint64_t count);

#endif
