// The 36-byte calibration information the device answers to READ 0x60,
// decoded into the figures the calibration uses.
#ifndef KS_PREPARE_CALIBRATION_INFO_H
#define KS_PREPARE_CALIBRATION_INFO_H

#include <cstdint>

constexpr uint32_t KS_CALIBRATION_INFO_SIZE = 36;
constexpr uint32_t KS_CALIBRATION_SAMPLE_HEAD = 5;

struct KsCalibrationInfo {
    uint16_t wPixels;        // W: pixels per line
    uint8_t byBytes;         // B: bytes per sample (1, or 2 low byte first)
    uint8_t byLines;         // L: lines of samples
    uint8_t byNotNeeded;     // byte 8 == 3
    uint8_t byFlags;         // bit 0 one block per colour, bit 3 colour samples (feature 25)
    uint16_t wTarget[3];     // red, green, blue
};

KsCalibrationInfo DecodeCalibrationInfo(const uint8_t* data);

#endif
