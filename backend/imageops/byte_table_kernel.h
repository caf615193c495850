// The vector form of the byte-table lookup, on the instruction set Highway
// chose at run time.
#ifndef KS_BYTE_TABLE_KERNEL_H
#define KS_BYTE_TABLE_KERNEL_H

#include <cstdint>

// dst[j] = table[src[j]] for j from 0 on; returns how many bytes it did
// (whole vectors, or none where the plain loop is faster), the caller does
// the rest. dst may be src.
uint64_t VectorByteTableRun(const uint8_t* src, uint8_t* dst, uint64_t size, const uint8_t* table);

#endif
