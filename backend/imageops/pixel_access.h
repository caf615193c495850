// Bit and pixel access shared by the geometry operations.
#ifndef KS_IMAGEOPS_PIXEL_ACCESS_H
#define KS_IMAGEOPS_PIXEL_ACCESS_H

#include "device/scanner_handle.h"

inline bool GetBit(const BYTE* row, uint64_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

inline void SetBit(BYTE* row, uint64_t x, bool on) {
  const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
  row[x / 8] = static_cast<BYTE>(on ? row[x / 8] | mask : row[x / 8] & ~mask);
}

// The depths the geometry operations handle.
inline bool SupportedDepth(WORD bits) { return bits == 1 || bits == 8 || bits == 24; }

// The failure result of the geometry operations.
constexpr int kImageOpsNoMemory = -4005;
constexpr int kImageOpsFailed = -4001;

#endif
