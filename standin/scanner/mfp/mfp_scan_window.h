// The 64-byte scan window (opcode 0x24) as the device reads it, and the
// checks a device makes before it accepts one.
#ifndef KS_EMU_MFP_SCAN_WINDOW_H
#define KS_EMU_MFP_SCAN_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tag_stream.h"

namespace emu::mfp {

constexpr size_t kWindowSize = 64;

// Image sources and modes of the window.
namespace source {
constexpr uint16_t Flatbed = 0;
constexpr uint16_t FeederFront = 1;
constexpr uint16_t FeederRear = 2;
constexpr uint16_t FeederDuplex = 3;  // both sides, lines interlaced
}  // namespace source
namespace imagemode {
constexpr uint16_t Lineart = 0;
constexpr uint16_t Colour = 5;
}  // namespace imagemode

struct ScanWindow {
    uint16_t xRes = 0;
    uint16_t yRes = 0;
    uint32_t xStart = 0;
    uint32_t yStart = 0;
    uint32_t width = 0;
    uint32_t length = 0;
    uint32_t maxPaperLength = 0;  // lines, 0 for none
    uint16_t source = 0;
    uint16_t mode = 0;
    uint16_t adfCapability = 0;
    uint8_t compressType = 0;
    uint8_t pagesPerJob = 0;
    bool reservedZero = true;

    bool isFeeder() const { return source != source::Flatbed; }
    uint32_t bitsPerPixel() const { return mode == imagemode::Lineart ? 1 : mode == imagemode::Colour ? 24 : 8; }
    uint64_t bytesPerLine() const { return uint64_t{bitsPerPixel()} * width / 8; }
};

ScanWindow parseWindow(const uint8_t* data);
// Why the device refuses the window; empty when it accepts it.
std::string checkWindow(const ScanWindow& w, const TagStream& deviceInformation);

}  // namespace emu::mfp

#endif
