// Column sums of the lines of a band: every byte of a line added to its
// own 16-bit sum, the pass that the orientation and streak measures make
// over every line they read.
#ifndef KS_IMAGING_LINE_SUMS_H
#define KS_IMAGING_LINE_SUMS_H

#include <cstdint>

#include "nidata.h"

// sum[i] = (first ? 0 : sum[i]) + line[i] for i < n, wrapping in 16 bits
// (the callers add at most 257 lines of 255 before they move the sums on).
void AddLineToSums(const BYTE* line, uint64_t n, bool first, uint16_t* sum);

// For tests and benchmarks: false keeps the sums to the plain loop.
void AllowVectorLineSums(bool allow);

// The vector form on the instruction set Highway chose at run time: the
// sums of line[0, k) for the k it returns (whole vectors, or none where
// it has no vectors); the caller does the rest.
uint64_t VectorLineSums(const BYTE* line, uint64_t n, bool first, uint16_t* sum);

#endif
