/*
 * Runs DecodeSense on sense blocks that SenseBytes builds from a key, an ASC/ASCQ pair and an
 * information value. A table drives the first test through the status for each combination; the
 * others take key 3 with 0x8004, which decodes to -2022, and alter the block's page values,
 * response code or length. KsSenseInformation starts zeroed, so a field the decoder leaves alone
 * reads as 0.
 */
#include <gtest/gtest.h>

#include "fake_io.h"
#include "ks_status.h"
#include "transport/sense_decoder.h"

namespace {

struct SenseCase {
    uint8_t key;
    uint16_t ascAscq;
    int32_t expected;
};

// Every row of both tables, and the combinations where ASC/ASCQ defers.
const SenseCase kCases[] = {
    {0, 0x0000, 0},      {2, 0x0000, -2009},  {3, 0x0000, -2003},  {4, 0x0006, -2003},  {5, 0x0000, -2005},
    {6, 0x0006, -2003},  {9, 0x0000, -2003},  {11, 0x0000, -2010}, {1, 0x0000, 0},      {7, 0x0006, 0},
    {0, 0x1502, -3001},  {0, 0x1504, -2008},  {0, 0x1505, -2036},  {0, 0x1A00, -2005},  {0, 0x2000, -2005},
    {0, 0x2600, -2005},  {0, 0x2601, -2005},  {0, 0x2602, -2005},  {0, 0x2C02, -2005},  {0, 0x2F00, -2999},
    {0, 0x4400, -2999},  {0, 0x4900, -2999},  {0, 0x4401, -3003},  {0, 0x4402, -3004},  {0, 0x4403, -2024},
    {0, 0x6001, -3005},  {0, 0x6002, -3006},  {0, 0x6003, -3010},  {0, 0x6200, -2021},  {0, 0x8001, -2013},
    {0, 0x8009, -2013},  {0, 0x8002, -2014},  {0, 0x8003, -2015},  {3, 0x8004, -2022},  {0, 0x8005, -3101},
    {0, 0x8007, -3007},  {0, 0x8015, -3208},  {0, 0x8016, -60000}, {0, 0x801C, -2033},  {0, 0x801D, -3211},
    {0, 0x8021, -2039},  {0, 0x8022, -2038},  {0, 0x8023, -2040},  {0, 0x8024, -2042},  {0, 0x8025, -2044},
    {0, 0x8026, -2045},  {0, 0x9000, -2001},  {0, 0xA001, -2001},  {0, 0x1234, -2999},  {2, 0x8004, -2022},
};

TEST(SenseDecoder, EveryTableRow)
{
    for (const SenseCase& c : kCases) {
        const std::vector<uint8_t> sense = SenseBytes(c.key, c.ascAscq, 4000);
        KsSenseInformation info{};
        const KsSenseDecoding d = DecodeSense(sense.data(), sense.size(), 0, &info);
        EXPECT_TRUE(d.decoded);
        EXPECT_EQ(d.status, c.expected) << "key " << int(c.key) << " asc/ascq 0x" << std::hex << c.ascAscq;
        // The information value is stored only with a condition: key 1 with 0x0000 gives status 0
        // and must leave 0 here, key 2 gives -2009 and 4000.
        EXPECT_EQ(info.dwSenseInfo, c.expected != 0 ? 4000u : 0u);
    }
}

TEST(SenseDecoder, PageValuesComeWithACondition)
{
    std::vector<uint8_t> s = SenseBytes(3, 0x8004, 0x01020304);
    // Big-endian and unpadded from byte 19: four bytes each for width, height and size, two for
    // the DRI, four each for the last two. 0x09, 0xF6 reads as 2550.
    const uint8_t page[] = {0, 0, 0x09, 0xF6, 0, 0, 0x0D, 0xB4, 0, 0x10, 0, 0, 0x00, 0x10, 0, 0, 0, 7, 0, 0, 0, 0x80};
    std::memcpy(&s[19], page, sizeof(page));
    KsSenseInformation info{};
    const KsSenseDecoding d = DecodeSense(s.data(), s.size(), 0, &info);
    EXPECT_EQ(d.status, -2022);
    EXPECT_EQ(info.dwSenseInfo, 0x01020304u);
    EXPECT_EQ(info.dwImageWidth, 0x09F6u);
    EXPECT_EQ(info.dwImageHeight, 0x0DB4u);
    EXPECT_EQ(info.dwImageSize, 0x00100000u);
    EXPECT_EQ(info.wImageJPEGDRI, 0x0010);
    EXPECT_EQ(info.dwImageExtra, 7u);
    EXPECT_EQ(info.dwImageScanMode, 0x80u);
}

TEST(SenseDecoder, UnknownResponseCodeKeepsTheStatus)
{
    std::vector<uint8_t> s = SenseBytes(3, 0x8004, 9);
    s[4] = 0x71;
    KsSenseInformation info{};
    EXPECT_EQ(DecodeSense(s.data(), s.size(), 0, &info).status, 0);
    EXPECT_EQ(info.dwSenseInfo, 0u);
    // The third argument is the status so far, returned unchanged when the response code is
    // unknown: 0 above, -2013 here.
    const KsSenseDecoding earlier = DecodeSense(s.data(), s.size(), -2013, &info);
    EXPECT_FALSE(earlier.decoded);
    EXPECT_EQ(earlier.status, -2013);
    s[4] = 0xFF;  // 0x7F with the valid bit
    EXPECT_EQ(DecodeSense(s.data(), s.size(), 0, &info).status, -2022);
}

TEST(SenseDecoder, ShortDataReadsAsZeros)
{
    const std::vector<uint8_t> s = SenseBytes(3, 0x8004, 0xFFFFFFFF);
    KsSenseInformation info{};
    // Eleven bytes end halfway through the information value, so 0xFFFFFFFF reads as 0xFFFF0000.
    // The codes behind -2022 lie before the cut.
    const KsSenseDecoding d = DecodeSense(s.data(), 11, 0, &info);
    EXPECT_EQ(d.status, -2022);
    EXPECT_EQ(info.dwSenseInfo, 0xFFFF0000u);
    EXPECT_EQ(info.dwImageScanMode, 0u);
}

}  // namespace
