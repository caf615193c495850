// The method, resolution, boundary, line-count and eject steps of the
// request check, and the sizes and colour filter the job relies on.
#include "check/check_context.h"

namespace {

// A method may be listed with several source bits, and one shared bit is enough to allow it.
struct MethodRow {
    uint16_t method;
    uint16_t sources;  // any of these source-word bits allows it
};

// Method 1 passes with source bit 4, 5 or 6, while methods 2 and 3 both hang on bit 3 and methods
// 4 and 5 on bit 2. A method without a row is refused, so a new one needs an entry here.
const MethodRow kMethods[] = {
    {0, (1u << 5) | (1u << 7)}, {1, (1u << 4) | (1u << 5) | (1u << 6)}, {2, 1u << 3},
    {3, 1u << 3},               {4, 1u << 2},                           {5, 1u << 2},
};

constexpr uint32_t kOpticalRes = 58;
constexpr uint32_t kAdfMotorRes = 60;
constexpr uint32_t kFlatbedMotorRes = 62;
constexpr uint32_t kMinimumRes = 94;
constexpr uint16_t kFeatureMinimumRes = 75;
constexpr uint32_t kXYDifferByte = 88;
constexpr uint32_t kEjectByte = 92;
constexpr uint16_t kFlatbed = 0;
constexpr uint16_t kDuplex = 4;
constexpr uint32_t kLargestLineCount = 0x80000000;
constexpr uint32_t kOpenLength = 0xFFFFFFFF;
constexpr uint8_t kHighestColorFilter = 3;  // channels of the gamma store

struct BoundaryRow {
    uint32_t mode;
    uint32_t offset;        // inquiry byte of the boundary
    uint32_t offset4Bit;    // at 4 bits per pixel, when it differs
    uint32_t fixed;         // with fixed pixel bounds (0: none)
    uint32_t fixed4Bit;
};

// Two modes can share an inquiry byte and still differ at 4 bits per pixel: mode 2 reads byte 71,
// or byte 75 at 4 bits, while 0x6000002 reads byte 71 at both depths.
const BoundaryRow kBoundaries[] = {
    {0, 70, 70, 8, 8},          {3, 70, 70, 8, 8},          {1, 73, 73, 8, 8},
    {5, 74, 74, 8, 8},          {2, 71, 75, 0, 2},          {6, 71, 75, 0, 2},
    {7, 71, 75, 0, 2},          {4, 72, 72, 0, 0},          {0x3000004, 72, 72, 0, 0},
    {0x4000004, 72, 72, 0, 0},  {0x5000004, 72, 72, 0, 0},  {0x6000002, 71, 71, 0, 2},
};

// With fixed bounds the inquiry bytes are not read at all: mode 2 gives 2 at 4 bits per pixel and
// 0 at other depths. A mode without a row, such as 0x1000004, also gives 0, which
// CheckPixelBoundary lets pass.
uint32_t BoundaryFor(const KsCheckContext& c)
{
    const bool fourBit = c.p.BitsPerPixel == 4;
    const bool fixed = c.model.GetFeature(KS_FEATURE_FIXED_PIXEL_BOUNDS);
    for (const BoundaryRow& row : kBoundaries) {
        if (row.mode != c.p.ScanMode)
            continue;
        if (fixed)
            return fourBit ? row.fixed4Bit : row.fixed;
        return c.inquiry.Byte(fourBit ? row.offset4Bit : row.offset);
    }
    return 0;
}

}  // namespace

const char* CheckScanMethod(const KsCheckContext& c)
{
    for (const MethodRow& row : kMethods) {
        if (row.method == c.p.ScanMethod && (c.Sources() & row.sources) != 0)
            return nullptr;
    }
    return "Device does not support this scan method";
}

// The upper limits come first, then the minimum, then the X/Y rule. KS_FEATURE_NO_RESOLUTION_LIMIT
// lifts only the upper limits, and only for methods other than 0; the other two rules still apply.
const char* CheckResolutions(const KsCheckContext& c)
{
    const uint16_t optical = c.inquiry.Word(kOpticalRes);
    const char* tooHigh = "Resolution exceed device's Maxmum resolution";
    if (c.p.ScanMethod == kFlatbed) {
        uint16_t xLimit = optical;
        // The slave value replaces the optical limit for X only. It needs all three conditions,
        // since a slave value of 0 used as the limit would refuse every non-zero X resolution.
        if (c.hasEat && (c.Sources() & (1u << 5)) != 0 && c.slaveOpticalRes != 0)
            xLimit = c.slaveOpticalRes;
        if (c.p.XRes > xLimit || c.p.YRes > c.inquiry.Word(kFlatbedMotorRes))
            return tooHigh;
    } else if (!c.model.GetFeature(KS_FEATURE_NO_RESOLUTION_LIMIT) &&
               (c.p.XRes > optical || c.p.YRes > c.inquiry.Word(kAdfMotorRes))) {
        return tooHigh;
    }
    const uint16_t minimum =
        c.model.GetFeature(KS_FEATURE_MINIMUM_RES_75) ? kFeatureMinimumRes : c.inquiry.Word(kMinimumRes);
    if (c.p.XRes < minimum || c.p.YRes < minimum)
        return "Resolution exceed device's Minimum resolution";
    if (c.p.XRes != c.p.YRes && !c.inquiry.Bit(kXYDifferByte, 2))
        return "Device does not support X/Y resolution different";
    return nullptr;
}

const char* CheckPixelBoundary(const KsCheckContext& c)
{
    // A boundary of 0 is no boundary, as everywhere in the driver.
    const uint32_t b = BoundaryFor(c);
    // Testing for more than 1 also keeps a boundary of 0 out of the modulo, which would be a
    // division by zero. With a boundary of 8, 2552 pixels pass and 2550 are refused, because 6 are
    // left over.
    if (b > 1 && c.p.PixelNum % b != 0)
        return "Pixel boundary is error";
    return nullptr;
}

// Only method 4 is limited. For it, 0x7FFFFFFF passes, 0x80000000 to 0xFFFFFFFE are refused, and
// 0xFFFFFFFF passes again as the open length.
const char* CheckLineCount(const KsCheckContext& c)
{
    if (c.p.ScanMethod == kDuplex && c.p.LineNum >= kLargestLineCount && c.p.LineNum != kOpenLength)
        return "Line count is too large";
    return nullptr;
}

const char* CheckEjectDirection(const KsCheckContext& c)
{
    // Only the low three bits carry the direction, and 0 asks for none. The others are numbered
    // from 1, so direction 3 tests bit 2 of inquiry byte 92.
    const uint32_t d = c.p.ExtParam0 & 7;
    if (d != 0 && !c.inquiry.Bit(kEjectByte, d - 1))
        return "FW not support this direction of paper eject";
    return nullptr;
}

const char* CheckLineSizeAndFilter(const KsCheckContext& c)
{
    // Line sizes divide the job's buffers, and the filter picks a gamma
    // table: neither may be out of range.
    const uint64_t lineBytes = uint64_t(c.p.PixelNum) * c.p.BitsPerPixel / 8;
    // The division rounds down, so a line of 7 pixels at 1 bit gives 0 bytes and is refused, while
    // 8 pixels give 1. The product is formed in 64 bits so that a wide line cannot wrap round to a
    // small value.
    if (c.p.PixelNum == 0 || lineBytes == 0 || c.p.BytesPerLine == 0)
        return "Pixel number or bytes per line is zero";
    if (c.p.ColorFilter > kHighestColorFilter)
        return "Color filter is out of range";
    return nullptr;
}
