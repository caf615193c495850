// What the packed quality byte means to the crop engines and the queue.
#ifndef KS_JPEG_CROP_QUALITY_H
#define KS_JPEG_CROP_QUALITY_H

#include <cstdint>

struct CropQuality {
    bool valid;          // false when bit 0x40 is set (no sampling)
    uint32_t sampling;   // the encoders' sampling code
    int mcuHeight;       // lines of one MCU for colour output
    int ownQuality;      // quality handed to the own encoder for strips
};

// Sampling index -> encoder sampling code and MCU height (colour).
struct SamplingRow {
    uint32_t code;
    int mcuHeight;
};
constexpr SamplingRow kSamplingTable[4] = {{0x20, 8}, {0x00, 8}, {0x10, 16}, {0x30, 16}};

inline CropQuality cropQuality(long q, bool jpegOut) {
    if (!jpegOut) return CropQuality{true, 0, 1, 1};
    const long index = (q >> 4) & 7;
    if (index > 3) return CropQuality{false, 0, 8, static_cast<int>((q & 0xF) * 5 + 25)};
    return CropQuality{true, kSamplingTable[index].code, kSamplingTable[index].mcuHeight,
                       static_cast<int>((q & 0xF) * 5 + 25)};
}

// MCU height of a JPEG made from lines of this depth with this quality byte:
// grey images always have 8-line MCUs.
inline int mcuHeightFor(long bitsPerPixel, long q) {
    if (bitsPerPixel == 8) return 8;
    const long index = (q >> 4) & 7;
    return index <= 3 ? kSamplingTable[index].mcuHeight : 8;
}

#endif
