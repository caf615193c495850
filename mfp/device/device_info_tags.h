// Tags of the device-information stream and bits of the capability block
// that the driver reads.
#ifndef KSMFP_DEVICE_INFO_TAGS_H
#define KSMFP_DEVICE_INFO_TAGS_H

#include <cstdint>

namespace ksmfp::info {

enum Tag : std::uint32_t {
    kVendor = 1,
    kModel = 2,
    kFirmware = 5,
    kXResolution = 7,
    kYResolution = 8,
    kScanSource = 9,
    kScanMode = 10,
    kColorPixelBound = 11,
    kGrayPixelBound = 12,
    kLineartPixelBound = 13,
    kFlatbedWidth = 16,
    kFlatbedLength = 17,
    kAdfWidth = 18,
    kAdfLength = 19,
    kRawPlanar = 21,
    kOpticalResolution = 22,
    kOverscanHead = 35,
    kOverscanTail = 37,
    kOverscanLeft = 39,
    kOverscanRight = 41,
};

// Resolution of positions and sizes in the records and tags.
constexpr std::uint64_t kBaseResolution = 300;
constexpr std::uint64_t kDefaultOpticalResolution = 600;

}  // namespace ksmfp::info

#endif
