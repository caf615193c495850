// Debug files of the calibration in the log folder: the raw samples and
// the gains, each with a 44-byte description.
#ifndef KS_PREPARE_CALIBRATION_DUMP_H
#define KS_PREPARE_CALIBRATION_DUMP_H

#include <cstdint>

#include "prepare/calibration_info.h"

// At log level 2 or more: "CaliRaw.txt", "Cali.Raw" and "CaliH.Raw".
void DumpCalibrationSamples(const KsCalibrationInfo& info, const uint8_t* samples, uint64_t sampleBytes,
                            bool colour);
// At a nonzero log level: "CaliR/G/B.Raw" (or "CaliR.Raw" for one block)
// and "CaliF.Raw" with the whole table.
void DumpCalibrationGains(const uint16_t* gains, uint32_t width, bool threeBlocks);

#endif
