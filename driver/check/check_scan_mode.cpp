// The scan-mode step of the request check: every mode the driver knows and
// what the device must offer for it.
#include "check/check_context.h"

namespace {

enum class Need {
    ImageType,  // any bit of the image-type word
    Channel,    // every bit of the channel word
    Ycc,        // the YCC rule with a variant bit of inquiry byte 93
    Jpeg,       // the JPEG rule
};

// How much of a row is read depends on its need. ImageType and Ycc rows use mask and message,
// Channel rows also use imageMask and imageMessage, and Jpeg rows use none of them because
// CheckJpeg has its own messages.
struct ModeRow {
    uint32_t mode;
    Need need;
    uint32_t mask;
    const char* message;
    uint32_t imageMask;  // then any of these image-type bits (0: none asked)
    const char* imageMessage;
};

constexpr uint32_t kGrey = 0x38;
// The grey mask covers image-type bits 3 to 5 and the colour mask bits 7 to 9; one set bit in the
// group is enough.
constexpr uint32_t kColour = 0x380;
constexpr uint32_t kIR = 1u << 12;
// The JBIG lineart rows use the same bit number, but against the image-type word. This mask is
// only meaningful for the channel word, so a row's need and mask must be changed together.
constexpr uint32_t kUV = 1u << 13;
constexpr const char* kNoGrey = "Not support Gray";
constexpr const char* kNoColour = "Not support color";

const ModeRow kModes[] = {
    {0, Need::ImageType, 1u << 0, "Not support Lineart (threshold control)", 0, nullptr},
    {1, Need::ImageType, 1u << 1, "Not support Halftone", 0, nullptr},
    {2, Need::ImageType, kGrey, kNoGrey, 0, nullptr},
    {3, Need::ImageType, 1u << 11, "Not support Lineart (Dynamic threshold)", 0, nullptr},
    {4, Need::ImageType, kColour, kNoColour, 0, nullptr},
    {5, Need::ImageType, 1u << 2, "Not support Error Diffusion", 0, nullptr},
    {6, Need::Channel, kIR, "Not support IR", 0, nullptr},
    {7, Need::Channel, kUV, "Not support UV", 0, nullptr},
    {0x1000004, Need::Ycc, 1u << 6, "Not support YCC422", 0, nullptr},
    {0x2000004, Need::Ycc, 1u << 7, "Not support YCC420", 0, nullptr},
    {0x3000004, Need::Jpeg, 0, nullptr, 0, nullptr},
    {0x4000004, Need::Jpeg, 0, nullptr, 0, nullptr},
    {0x5000004, Need::Jpeg, 0, nullptr, 0, nullptr},
    {0x6000002, Need::Jpeg, 0, nullptr, 0, nullptr},
    {0x7000000, Need::ImageType, 1u << 13, "Not support JBIG Lineart", 0, nullptr},
    {0x7000003, Need::ImageType, 1u << 13, "Not support JBIG Lineart", 0, nullptr},
    {0x7000001, Need::ImageType, 1u << 14, "Not support JBIG Halftone", 0, nullptr},
    {0x7000005, Need::ImageType, 1u << 15, "Not support JBIG ErrorDiffusion", 0, nullptr},
    {0x8000002, Need::Channel, kIR, "Not support with IR", kGrey, kNoGrey},
    {0x8000004, Need::Channel, kIR, "Not support with IR", kColour, kNoColour},
    {0x9000002, Need::Channel, kUV, "Not support with UV", kGrey, kNoGrey},
    {0x9000004, Need::Channel, kUV, "Not support with UV", kColour, kNoColour},
    {0x8000007, Need::Channel, kIR | kUV, "Not support with IR+UV", 0, nullptr},
    {0x9000006, Need::Channel, kIR | kUV, "Not support with IR+UV", 0, nullptr},
    {0xA000002, Need::Channel, kIR | kUV, "Not support with IR+UV", kGrey, kNoGrey},
    {0xA000004, Need::Channel, kIR | kUV, "Not support with IR+UV", kColour, kNoColour},
};

// Features that say the device takes YCC transfers, asked in this order.
const Device_Features kYccFeatures[] = {KS_FEATURE_YCC_7, KS_FEATURE_YCC_1, KS_FEATURE_YCC_2, KS_FEATURE_YCC_3,
                                        KS_FEATURE_YCC_4};
constexpr uint32_t kYccImageBit = 1u << 10;
constexpr uint32_t kYccByte = 93;
constexpr uint32_t kColourJpegBit = 1u << 12;
constexpr uint32_t kGreyJpegBit = 1u << 16;
constexpr uint32_t kGreyJpegMode = 0x6000002;

// Three steps in order: the device must take YCC at all, then offer the variant of this row, and
// the request must not ask for compression.
const char* CheckYcc(const KsCheckContext& c, const ModeRow& row)
{
    bool ycc = false;
    for (Device_Features f : kYccFeatures)
        ycc = ycc || c.model.GetFeature(f);
    // Any one sign is enough: one of the features, image-type bit 10, or bit 7 of inquiry byte 93.
    ycc = ycc || (c.ImageTypes() & kYccImageBit) != 0 || c.inquiry.Bit(kYccByte, 7);
    if (!ycc)
        return "Not support YCC";
    // General YCC support does not settle the variant. A byte 93 of 0x40 lets mode 0x1000004
    // through here but refuses 0x2000004, whose mask is 0x80.
    if ((c.inquiry.Byte(kYccByte) & row.mask) == 0)
        return row.message;
    if (c.p.Compression != 0)
        return "Not support YCC compression argument";
    return nullptr;
}

// Two separate ranges are accepted, 0 to 4 and 0x81 to 0x84, so 5 and 0x80 are both refused.
bool IsJpegCompression(uint16_t compression)
{
    return compression <= 4 || (compression >= 0x81 && compression <= 0x84);
}

const char* CheckJpeg(const KsCheckContext& c)
{
    if (c.model.GetFeature(KS_FEATURE_DEVICE_JPEG))
        return "Not supported JPEG";
    const uint32_t types = c.ImageTypes();
    const bool grey = c.p.ScanMode == kGreyJpegMode;
    // Either the image-type bit or the pixel depth is enough, so a 24-bit colour request passes
    // without bit 12. The grey test below works the same way with bit 16 and 8 bits per pixel.
    if (!grey && (types & kColourJpegBit) == 0 && c.p.BitsPerPixel != 24)
        return "Not supported JPEG(Color mode)";
    if (grey && (types & kGreyJpegBit) == 0 && c.p.BitsPerPixel != 8)
        return "Not supported JPEG(Gray mode)";
    if (!IsJpegCompression(c.p.Compression))
        return "Not support Jpeg compression argument";
    return nullptr;
}

// The first three needs return from inside the switch; only Channel leaves it and goes on to the
// tests below. A new need must return as well, or it would be judged by the channel rule.
const char* CheckRow(const KsCheckContext& c, const ModeRow& row)
{
    switch (row.need) {
    case Need::ImageType:
        return (c.ImageTypes() & row.mask) != 0 ? nullptr : row.message;
    case Need::Ycc:
        return CheckYcc(c, row);
    case Need::Jpeg:
        return CheckJpeg(c);
    case Need::Channel:
        break;
    }
    // Channel bits must all be present, while one image-type bit is enough. Mode 0xA000002 has the
    // mask 0x3000, so a device with only bit 12 fails here; with both bits it still needs one of
    // the grey bits 0x38.
    if ((c.Channels() & row.mask) != row.mask)
        return row.message;
    if (row.imageMask != 0 && (c.ImageTypes() & row.imageMask) == 0)
        return row.imageMessage;
    return nullptr;
}

}  // namespace

// The whole mode value is compared, high bits included, so 0x8000002 never falls back to the row
// of mode 2. Each mode has one row, so the order of the table does not affect the result.
const char* CheckScanMode(const KsCheckContext& c)
{
    for (const ModeRow& row : kModes) {
        if (row.mode == c.p.ScanMode)
            return CheckRow(c, row);
    }
    return "Unknown scan mode";
}
