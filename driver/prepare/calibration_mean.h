// The per-column arithmetic of the calibration: a trimmed mean of the
// samples of one column and the gain that brings that level to a target.
#ifndef KS_PREPARE_CALIBRATION_MEAN_H
#define KS_PREPARE_CALIBRATION_MEAN_H

#include <cstdint>

// Trimmed mean of n samples: the (n - 1) / 3 most extreme of the first
// n - 1 samples (half the smallest, the rest the largest) are left out; the
// last sample always counts. Reorders the array. 0 when n is 0.
uint16_t BubbleSort(uint16_t* samples, uint8_t n);

// Gain in units of 1/16384 for a column whose level is `level` (0 counts
// as 1), limited to 0x4000..0xFFFF. The product target * 2^22 is taken in
// 32 bits, as the device's own arithmetic does.
uint16_t CalibrationGain(uint16_t target, uint16_t level);

#endif
