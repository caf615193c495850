// The window a host sets with SET WINDOW (96 bytes), as the device reads it,
// and the device's check of it against its inquiry profile.
#ifndef KS_SIM_SCAN_WINDOW_H
#define KS_SIM_SCAN_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "zod50/inquiry_profile.h"

namespace emu::zod {

enum class PixelKind { LineArt, Halftone, Diffusion, Grey8, Colour24, Unsupported };
enum class Transfer { Raw, Jpeg, Other };

struct ScanWindow {
    static constexpr size_t kSize = 96;
    static constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

    uint16_t baseResolution = 300;
    uint32_t left = 0, top = 0, width = 0, length = 0;  // 1/base inch
    uint16_t xRes = 0, yRes = 0;
    uint32_t pixelNum = 0, lineNum = 0, bytesPerLine = 0;
    uint32_t imageType = 0;
    uint16_t scanMethod = 0;  // 0 flatbed, 1 feeder front, 2 transparency, 4 duplex, 5 rear
    uint8_t format = 0, subFormat = 0, compression = 0;
    int contrast = 0, brightness = 0;
    uint8_t threshold = 0;
    uint8_t colourFilter = 0;
    bool invert = false;
    uint16_t jobSheets = 0;
    uint8_t backgroundLines = 0;
    uint16_t extraLength = 0;
    uint8_t multifeedReaction = 0;  // byte 62 bits 3-2: 0 continue, 2 stop, 3 stop and eject
    bool ultrasonic = false;
    bool longPaper = false;  // byte 63 bit 4: the length is a maximum, up to the long-page table's

    PixelKind kind() const;
    Transfer transfer() const;
    bool fixedLength() const { return format == 4; }  // JPEG with the length fixed by the request
    unsigned bitsPerPixel() const;
    bool duplex() const { return scanMethod == 4; }
    bool flatbed() const { return scanMethod == 0; }
    uint32_t modeBit() const { return imageType; }
};

// Parses the 96 data bytes; false with a reason when they cannot be a window.
bool parseWindow(const uint8_t* data, size_t len, ScanWindow* out, std::string* reason);
// Checks a parsed window against what the device can do; empty when it can.
std::string checkWindow(const ScanWindow& w, const InquiryProfile& profile);
// The longest sheet the window lets the device feed, in 1/300 inch: the
// feeder's area, or the long-page table's length with long paper; 0 on the
// flatbed, which has no sheet to feed.
uint64_t feedLimit(const ScanWindow& w, const InquiryProfile& profile);

}  // namespace emu::zod

#endif
