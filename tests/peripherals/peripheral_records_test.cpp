// The records and device blocks the accessory calls build, checked against
// the byte layouts the device expects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imprinter/imprinter_blocks.h"
#include "imprinter/imprinter_page_check.h"
#include "peripherals/host_image_info.h"
#include "peripherals/shading_records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores a word in host byte order at an address that need not be aligned.
void PutWord(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof(v));
}

// The record takes its word, its six bytes and the sensor byte from the stored control record, and
// byte 13 from the caller's value. Only the mode goes through a rule, which the cases below pin
// down.
TEST(ShadingRecord, TakesTheStoredFieldsAndTheValue)
{
    uint8_t stored[36] = {};
    PutWord(stored, 200);
    PutWord(stored + 4, 0x1234);
    for (int i = 0; i < 6; ++i)
        stored[6 + i] = uint8_t(0xA0 + i);
    stored[12] = 0x77;  // not taken
    stored[20] = 3;
    // Of the modes tried, 0, 1 and 5 pass unchanged, while 2, 4 and 0xFF are sent as 1.
    struct Case {
        uint8_t mode;
        uint8_t sent;
    } cases[] = {{0, 0}, {1, 1}, {5, 5}, {2, 1}, {4, 1}, {0xFF, 1}};
    for (const Case& c : cases) {
        stored[21] = c.mode;
        uint8_t record[20];
        // The fill value shows up bytes the builder leaves unwritten, such as the last four, which
        // must be zero.
        std::memset(record, 0xCC, sizeof(record));
        BuildShadingControlRecord(stored, 0x42, record);
        uint16_t version, size, word;
        std::memcpy(&version, record, 2);
        std::memcpy(&size, record + 2, 2);
        std::memcpy(&word, record + 4, 2);
        EXPECT_EQ(version, 200);
        EXPECT_EQ(size, 20);
        EXPECT_EQ(word, 0x1234);
        EXPECT_EQ(Bytes(record + 6, record + 12), Bytes(stored + 6, stored + 12));
        EXPECT_EQ(record[12], 3);
        EXPECT_EQ(record[13], 0x42);
        EXPECT_EQ(record[14], 1);
        EXPECT_EQ(record[15], c.sent) << "mode " << int(c.mode);
        EXPECT_EQ(Bytes(record + 16, record + 20), Bytes(4, 0));
    }
}

// The device's word at offset 4 is scaled by the sensor byte. For 2000, sensor bytes 0 and 1
// divide by 8 (250), 3 and 4 multiply by 3 (6000), and the others tried leave it alone.
TEST(FlashRamInfo, LineSizeFollowsTheSensorByte)
{
    uint8_t result[36] = {};
    PutWord(result + 4, 2000);
    struct Case {
        uint8_t sensor;
        uint32_t lineSize;
    } cases[] = {{0, 250}, {1, 250}, {2, 2000}, {3, 6000}, {4, 6000}, {5, 2000}, {200, 2000}};
    uint8_t stored[36] = {};
    for (const Case& c : cases) {
        stored[20] = c.sensor;
        stored[21] = 4;  // the raw-data mode takes no part
        EXPECT_EQ(FlashRamLineSize(stored, result), c.lineSize) << "sensor byte " << int(c.sensor);
    }
    // 2007 / 8 is 250.875, so the division must cut off the remainder and not round up to 251.
    PutWord(result + 4, 2007);
    stored[20] = 1;
    EXPECT_EQ(FlashRamLineSize(stored, result), 250u);
}

TEST(FlashRamInfo, RecordLayout)
{
    FLASHRAMINFO_VER200 info;
    std::memset(&info, 0xCC, sizeof(info));
    BuildFlashRamInfo(6000, &info);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&info);
    Bytes expected(44, 0);
    expected[0] = 200;
    expected[2] = 44;
    expected[4] = 1;
    expected[5] = 4;
    // The marker and the line size sit at offsets 10 and 14 in host byte order. They are copied
    // because these offsets are not aligned for 32-bit numbers.
    const uint32_t marker = 0xAABBCC, line = 6000;
    std::memcpy(&expected[10], &marker, 4);
    std::memcpy(&expected[14], &line, 4);
    EXPECT_EQ(Bytes(b, b + 44), expected);
}

// The code depends on mode and bit depth together: 16 bits give 32 in mode 2 but nothing in mode
// 4. A code of 0 means that there is none for the pair, as with mode 6.
TEST(HostImageInfo, TypeCodes)
{
    struct Case {
        uint32_t mode;
        uint8_t bits;
        uint32_t code;
    } cases[] = {
        {0, 1, 1},    {1, 1, 2},    {2, 4, 8},    {2, 8, 16},  {2, 16, 32},  {2, 12, 0},  {3, 8, 1},
        {4, 8, 64},   {4, 24, 128}, {4, 32, 256}, {4, 48, 512}, {4, 16, 0},  {5, 24, 4},  {6, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostImageTypeCode(c.mode, c.bits), c.code) << "mode " << c.mode << " bits " << int(c.bits);
}

TEST(HostImageInfo, BlockForAColourImage)
{
    SENDIMAGEINFORMATION_VER200 info = {};
    info.Version = 200;
    info.Size = 36;
    info.ImageMode = 4;
    info.ImageWidth = 1000;
    info.ImageHeight = 2000;
    info.BitsPerPixel = 24;
    uint8_t block[36];
    std::memset(block, 0xCC, sizeof(block));
    ASSERT_TRUE(BuildHostImageInfoBlock(info, block));
    Bytes expected(36, 0);
    // The numbers go out with the high byte first: width 1000 is 0x03E8, height 2000 is 0x07D0,
    // and the size is 1000 x 24 / 8 x 2000 = 6,000,000, or 0x005B8D80. Byte 3 is the block's
    // length and byte 7 the type code for 24-bit colour.
    const uint8_t head[20] = {0, 0, 100, 36, 0, 0, 0, 128, 0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0x00, 0x5B, 0x8D, 0x80};
    std::memcpy(expected.data(), head, sizeof(head));
    EXPECT_EQ(Bytes(block, block + 36), expected);
}

TEST(HostImageInfo, SizeTruncatesPerLineAndRefusesWhatDoesNotFit)
{
    EXPECT_EQ(HostImageSize(3, 10, 1), 0u);         // 3 bits a line truncate to 0 bytes
    // The bits of a line are cut to whole bytes before the height is applied: 9 bits give 1 byte,
    // times 10 lines. Multiplying first would give 90 / 8 = 11.
    EXPECT_EQ(HostImageSize(9, 10, 1), 10u);
    EXPECT_EQ(HostImageSize(0xFFFFFFFF, 0xFFFFFFFF, 48), uint64_t(0xFFFFFFFF) * (uint64_t(0xFFFFFFFF) * 6));
    SENDIMAGEINFORMATION_VER200 info = {};
    info.ImageMode = 4;
    info.BitsPerPixel = 48;
    info.ImageWidth = 0x10000;
    info.ImageHeight = 0x10000;  // 2^32 x 6 bytes
    uint8_t block[36];
    // Cut to 32 bits this size would be 0, so it has to be worked out in a wider type and then
    // refused.
    EXPECT_FALSE(BuildHostImageInfoBlock(info, block));
}

TEST(ImprinterBlocks, SmallBlocksAndHeaders)
{
    // Byte 6 has no single meaning across these blocks: it is 1 in the control block, while the
    // head, motor and data blocks hold their whole length there. The check block has its length,
    // 9, in byte 4.
    EXPECT_EQ(ControlBlock(0x28), (Bytes{0, 0, 1, 0, 0, 0, 1, 0x28}));
    EXPECT_EQ(HeadBlock(true), (Bytes{0, 0, 1, 0, 0, 0, 8, 1}));
    EXPECT_EQ(HeadBlock(false), (Bytes{0, 0, 1, 0, 0, 0, 8, 0}));
    EXPECT_EQ(MotorBlock(KS_MOTOR_START), (Bytes{0, 0, 1, 0, 0, 0, 8, 5}));
    EXPECT_EQ(CheckBlock(), (Bytes{0, 0, 1, 0, 9, 0, 0, 0, 0}));
    const uint8_t data[3] = {7, 8, 9};
    EXPECT_EQ(DataBlock(data, 3), (Bytes{0, 0, 1, 0, 0, 0, 10, 7, 8, 9}));
    // No data still gives a block, the bare header with its own length of 7.
    EXPECT_EQ(DataBlock(nullptr, 0), (Bytes{0, 0, 1, 0, 0, 0, 7}));
}

TEST(ImprinterBlocks, DateTimeIsTheGivenLocalTime)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so the block must add both back: 125
    // becomes 2025 (0x07E9) and 11 becomes 12.
    t.tm_year = 2025 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_hour = 0;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(DateTimeBlock(t), (Bytes{0, 0, 1, 0, 0, 0, 14, 0x07, 0xE9, 12, 20, 0, 4, 5}));
}

// Ten items with different codes, so that a shifted or missing pair shows in the block.
ImprinterParameter CounterSettings()
{
    ImprinterParameter p = {};
    p.DigitNumberDirection = 2;
    for (int i = 0; i < 10; ++i) {
        p.CounterItemCode[i] = uint8_t(0x10 + i);
        p.CounterItemLength[i] = i < 2 ? 2 : 0;  // two items of two characters: 8 text bytes
    }
    return p;
}

TEST(ImprinterBlocks, CounterBlockCarriesItemsAndText)
{
    const ImprinterParameter p = CounterSettings();
    const uint8_t text[8] = {'0', 0, '1', 0, '2', 0, '3', 0};
    Bytes block = CounterBlock(p, text);
    // The text's size follows from the item lengths: 2 + 2 characters at two bytes are 8, after 29
    // bytes of header and item pairs.
    ASSERT_EQ(block.size(), 37u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 9), (Bytes{0, 0, 1, 0, 0, 0, 37, 2, 0}));
    EXPECT_EQ(block[9], 0x10);
    EXPECT_EQ(block[10], 2);
    EXPECT_EQ(block[11], 0x11);
    EXPECT_EQ(block[12], 2);
    // The tenth item's code and length stand in bytes 27 and 28. An item of length 0 keeps its
    // place, so the text starts at byte 29 whatever the items hold.
    EXPECT_EQ(block[27], 0x19);
    EXPECT_EQ(block[28], 0);
    EXPECT_EQ(Bytes(block.begin() + 29, block.end()), Bytes(text, text + 8));
}

// The item lengths alone decide the size, so a block without text is as long as one with text and
// its length byte still fits.
TEST(ImprinterBlocks, MissingTextGivesZerosOfTheItemsLength)
{
    Bytes block = CounterBlock(CounterSettings(), nullptr);
    ASSERT_EQ(block.size(), 37u);
    EXPECT_EQ(Bytes(block.begin() + 29, block.end()), Bytes(8, 0));
}

// The date has six items, not ten, so its text begins at 9 + 6 x 2 = 21. Items of 4 and 1
// characters add 10 bytes, which makes 31.
TEST(ImprinterBlocks, DateBlockCarriesItemsAndText)
{
    ImprinterParameter p = {};
    p.DateTimeSeparateSymbolDirection = 3;
    p.DateTimeItemCode[0] = 1;
    p.DateTimeItemLength[0] = 4;
    p.DateTimeItemCode[5] = 6;
    p.DateTimeItemLength[5] = 1;
    const uint8_t text[10] = {'2', 0, '0', 0, '2', 0, '5', 0, '-', 0};
    Bytes block = DateBlock(p, text);
    ASSERT_EQ(block.size(), 31u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 21),
              (Bytes{0, 0, 1, 0, 0, 0, 31, 3, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 6, 1}));
    EXPECT_EQ(Bytes(block.begin() + 21, block.end()), Bytes(text, text + 10));
}

TEST(ImprinterBlocks, ParameterBlock)
{
    // The values are the start value, the counter length, the counter, image and date positions,
    // and the control byte, in the order in which they go into the block.
    KsImprinterPositions v = {0x01020304, 6, 0x100, 0x200, 0x300, 0x5A};
    Bytes expected(39, 0);
    const uint8_t head[28] = {0, 0, 1, 0, 0, 0, 39, 1, 2, 3, 4, 0, 0, 0, 6, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0x5A};
    std::memcpy(expected.data(), head, sizeof(head));
    EXPECT_EQ(ParameterBlock(v), expected);
}

// In a page byte 0x01 asks for the image, 0x02 for the counter and 0x08 for the date, whose slot
// is in the upper four bits. The content lists image, counter and date as on or off and then the
// layout. For 0x39 the slot is 3, which layout 4 has and layout 3 does not.
TEST(ImprinterPageCheck, SlotsAndSwitches)
{
    struct Case {
        uint8_t page;
        KsPrintContent content;
        bool ok;
    } cases[] = {
        {0x39, {true, false, true, 4}, true},    // slot 3, date and image
        {0x39, {true, false, true, 3}, false},   // slot 3 is not in layout 3
        {0x39, {false, false, true, 4}, false},  // image asked, image off
        {0x02, {false, false, false, 0}, false}, // counter asked, counter off
        {0x02, {false, true, false, 0}, true},
        {0x08, {false, false, true, 1}, true},   // slot 0 in layout 1
        {0x18, {false, false, true, 1}, false},  // slot 1 is not
        {0x58, {false, false, true, 5}, false},  // slot 5 is in layout 6 only
        {0x58, {false, false, true, 6}, true},
        {0x68, {false, false, true, 1}, true},   // slot 6 passes with any layout
        {0xF8, {false, false, true, 2}, true},
        {0x30, {false, false, false, 0}, true},  // a slot without the date bit counts for nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckPageSettings(&c.page, 1, c.content), c.ok) << "page 0x" << std::hex << int(c.page);
    }
    const uint8_t pages[3] = {0x08, 0x38, 0x01};
    EXPECT_TRUE(CheckPageSettings(pages, 3, {true, false, true, 4}));
    // One page that does not fit refuses the whole list: 0x08 asks for slot 0, which layout 1 has,
    // but 0x38 asks for slot 3.
    EXPECT_FALSE(CheckPageSettings(pages, 3, {true, false, true, 1}));
}

}  // namespace
