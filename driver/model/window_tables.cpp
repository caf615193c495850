// The tables of the window data: image-type word, transfer format and the
// feeder control bits.
#include <cstddef>

#include "ksapi_records.h"
#include "model/window_descriptor.h"

namespace {

constexpr uint8_t kAnyDepth = 0;

struct ImageTypeRow {
    uint32_t mode;
    uint8_t bitsPerPixel;  // kAnyDepth: every depth
    uint32_t value;
};

// The depth decides only for modes 2 and 4; the other modes have one row that fits every depth.
// The search takes the first fitting row, so a row with kAnyDepth would hide later rows of the
// same mode.
const ImageTypeRow kImageTypes[] = {
    {0, kAnyDepth, 0x001}, {3, kAnyDepth, 0x001}, {1, kAnyDepth, 0x002}, {5, kAnyDepth, 0x004},
    {2, 4, 0x008},         {2, 8, 0x010},         {2, 16, 0x020},        {4, 8, 0x040},
    {4, 24, 0x080},        {4, 32, 0x100},        {4, 48, 0x200},        {6, kAnyDepth, 0x400},
    {7, kAnyDepth, 0x800},
};

// Zero is free to serve as this mark, because every row of kFormats has a non-zero high byte and a
// mode that reaches the comparison therefore cannot be 0.
constexpr uint32_t kAnyMode = 0;

// By the high byte of ScanMode; sub-format only for `exactMode` when given.
struct FormatRow {
    uint8_t highByte;
    uint8_t format;
    uint8_t fixedLengthFormat;
    uint32_t exactMode;
    uint8_t subFormat;
    bool jpeg;  // the compression byte is filled
};

const FormatRow kFormats[] = {
    {1, 1, 2, kAnyMode, 1, false},  {2, 1, 2, kAnyMode, 2, false},  {3, 3, 4, 0x3000004, 1, true},
    {4, 3, 4, 0x4000004, 2, true},  {5, 3, 4, 0x5000004, 3, true},  {6, 3, 4, 0x6000002, 4, true},
    {7, 5, 6, kAnyMode, 0, false},
};

constexpr uint16_t kFixedLengthBit = 0x2;

// Byte 62 bits 7-5 from ExtParam0 bits 6-8, and bits 3-2 from bits 4-5.
const uint8_t kEjectBits[8] = {0x0, 0x5, 0x7, 0x6, 0x4, 0x4, 0x4, 0x4};
const uint8_t kMultiFeedReactionBits[4] = {0x0, 0x3, 0x2, 0x0};

struct BitMove {
    uint8_t byteIndex;  // 0, 1, 2 for bytes 62, 63, 64
    uint8_t fromBit;    // bit of ExtParam0
    uint8_t toBit;
};

const BitMove kFeederBits[] = {
    {0, 3, 4}, {0, 16, 1}, {1, 10, 4}, {1, 9, 3}, {2, 11, 7}, {2, 12, 6}, {2, 13, 5}, {2, 15, 4},
};

}  // namespace

// Mode 4 at 24 bits gives 0x080, with or without a transfer high byte. A pair without a row, such
// as mode 4 at 16 bits, gives 0.
uint32_t WindowImageType(uint32_t scanMode, uint8_t bitsPerPixel)
{
    const uint32_t mode = scanMode & KS_SCANMODE_MODE_MASK;
    for (const ImageTypeRow& row : kImageTypes) {
        if (row.mode == mode && (row.bitsPerPixel == kAnyDepth || row.bitsPerPixel == bitsPerPixel))
            return row.value;
    }
    return 0;
}

// All three outputs are zeroed first, so a mode with high byte 0 finds no row and leaves them at
// 0. Mode 0x3000004 gives format 3, or 4 with the fixed-length bit, and sub-format 1. Mode
// 0x3000002 shares the row but not the exact mode, so its sub-format stays 0.
void WindowTransferFormat(uint32_t scanMode, uint16_t ctrlMode, uint16_t compression, uint8_t* format,
                          uint8_t* subFormat, uint8_t* compressionByte)
{
    *format = 0;
    *subFormat = 0;
    *compressionByte = 0;
    const uint8_t high = uint8_t(scanMode >> 24);
    for (const FormatRow& row : kFormats) {
        if (row.highByte != high)
            continue;
        *format = (ctrlMode & kFixedLengthBit) != 0 ? row.fixedLengthFormat : row.format;
        if (row.exactMode == kAnyMode || row.exactMode == scanMode)
            *subFormat = row.subFormat;
        // Only the low byte of the compression word fits here: 0x0102 is sent as 0x02.
        if (row.jpeg)
            *compressionByte = uint8_t(compression);
        return;
    }
}

// Worked example: e = 0x50 and c = 0 pick entry 1 of both tables, giving 0xA0 and 0x0C, so the
// bytes are 0xAC, 0x05 and 0x00. Setting only the continuous bit in c moves the low flag from the
// second byte to the first, giving 0xAD and 0x04.
void WindowFeederBytes(uint32_t e, uint16_t c, uint8_t out[3])
{
    out[0] = uint8_t(kEjectBits[(e >> 6) & 7] << 5);
    out[0] |= uint8_t(kMultiFeedReactionBits[(e >> 4) & 3] << 2);
    const bool pageByPage = (c & 0x1) != 0;
    const bool continuous = (c & 0x4) != 0;
    if (continuous && !pageByPage)
        out[0] |= 0x01;
    out[1] = uint8_t((e & 0x7) << 5) | 0x04;
    if (!continuous && !pageByPage)
        out[1] |= 0x01;
    out[2] = 0;
    // These bits are added with OR, so the loop must stay behind the three assignments that give
    // each byte its start value. Bit 16 of ExtParam0, for example, sets bit 1 of byte 62.
    for (const BitMove& m : kFeederBits) {
        if ((e >> m.fromBit) & 1)
            out[m.byteIndex] |= uint8_t(1u << m.toBit);
    }
}
