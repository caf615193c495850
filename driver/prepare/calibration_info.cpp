/*
 * Picks the calibration figures out of the device's answer at fixed offsets, the last at bytes 17
 * and 18.
 */
#include "prepare/calibration_info.h"

#include "transport/command_block.h"

KsCalibrationInfo DecodeCalibrationInfo(const uint8_t* d)
{
    KsCalibrationInfo info{};
    info.wPixels = GetBe16(d + 4);
    info.byBytes = d[6];
    info.byLines = d[7];
    info.byNotNeeded = d[8] == 3;
    info.byFlags = d[9];
    for (int c = 0; c < 3; ++c)
        info.wTarget[c] = GetBe16(d + 13 + 2 * c);
    return info;
}
