// Raw sensor lines and the fax board channel against emulated devices built
// differently: colour planes, 16-bit samples, line-planar colour (tag 21),
// the narrowed range of the line statistics, no raw data, a fax board.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "flat_client.h"

using namespace ksmfp::test;

namespace {

// Checks raw sensor data as the caller receives it from devices whose options change the sample
// layout, width and effective range. A test plugs in such a device through start, then either
// calls prepare and reads lines, or asks for the statistics of one line. Expected samples come
// from sampleOf, which starts again after this many pixels, so a second line repeats the first.
constexpr std::uint32_t kRawPixels = 5100;

// The emulated device's raw sample of pixel p, channel c.
std::uint8_t sampleOf(std::uint64_t p, unsigned c) { return static_cast<std::uint8_t>(p % kRawPixels + 85 * c); }

class FlatRaw : public FlatClientTest {
protected:
    // The options must be given before open, so the tests call this themselves instead of relying
    // on SetUp. It returns void because ASSERT_TRUE returns without a value.
    void start(const emu::ModelOptions& options) {
        plug(options);
        ASSERT_TRUE(open());
    }
    // RawDataMode 3 asks for colour, 2 for grey.
    bool prepare(BYTE rawDataMode) {
        SetRawDataControl c;
        std::memset(&c, 0, sizeof c);
        c.resolution = 600;
        c.RawDataMode = rawDataMode;
        FLASHRAMINFO info;
        // The && keeps the order: the format is read only after the control block was accepted,
        // and a failure of either gives false. The format itself is dropped.
        return call<decltype(SendRawDataControl)>("SendRawDataControl")(&c) &&
               call<decltype(ReadFlashRAMInfo)>("ReadFlashRAMInfo")(&info);
    }
};

}  // namespace

// One device build and the read to make on it: colour selects mode 3 and three channels, otherwise
// mode 2 and one channel.
struct RawDataCase {
    const char* name;
    emu::ModelOptions device;
    bool colour;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RawDataCase; failures then show the case name.
void PrintTo(const RawDataCase& c, std::ostream* os) { *os << c.name; }

class RawData : public FlatRaw, public ::testing::WithParamInterface<RawDataCase> {};

// Whatever the device's layout, the caller gets 8-bit samples, colour as
// red, green, blue of each pixel; two lines, so that planes span lines.
TEST_P(RawData, ReachTheCallerAsEightBitPixels) {
    const RawDataCase& c = GetParam();
    start(c.device);
    ASSERT_TRUE(prepare(c.colour ? 3 : 2));
    const unsigned channels = c.colour ? 3 : 1;
    // Two lines make 30600 bytes in colour and 10200 in grey, also when the device's own samples
    // have 16 bits.
    const std::uint64_t n = 2 * kRawPixels * channels;
    // The eight extra bytes keep 0xEE unless the read runs past its count.
    std::vector<std::uint8_t> got(n + 8, 0xEE);
    ASSERT_TRUE(call<decltype(ReadFlashRAMData)>("ReadFlashRAMData")(got.data(), static_cast<DWORD>(n), 0));
    std::vector<std::uint8_t> expected(n);
    // In colour, byte 15301 is pixel 5100, channel 1: the pixel wraps to 0 on the second line and
    // the sample is 85.
    for (std::uint64_t i = 0; i < n; ++i) expected[i] = sampleOf(i / channels, static_cast<unsigned>(i % channels));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + n, got.end(), [](std::uint8_t b) { return b == 0xEE; })) << "past the count";
    EXPECT_EQ(lastStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawData,
    ::testing::Values(RawDataCase {"colourPlanes", {{"raw_ability", "1"}}, true},
                      RawDataCase {"colourPlanes16Bit", {{"raw_ability", "1"}, {"raw_bits", "16"}}, true},
                      RawDataCase {"colourInterleaved16Bit", {{"raw_bits", "16"}}, true},
                      RawDataCase {"colourLinePlanar", {{"raw_planar", "1"}}, true},
                      RawDataCase {"colourLinePlanar16Bit", {{"raw_planar", "1"}, {"raw_bits", "16"}}, true},
                      RawDataCase {"grey16Bit", {{"raw_bits", "16"}}, false}),
    [](const ::testing::TestParamInfo<RawDataCase>& i) { return std::string(i.param.name); });

// The statistics of one line cover the effective range the raw format names.
struct RangeCase {
    const char* name;
    const char* ability;
    const char* bits;
    // Both ends are inclusive and count from the start of the line: 50 to 5049 is 5000 pixels.
    std::uint64_t first, last;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RawRange : public FlatRaw, public ::testing::WithParamInterface<RangeCase> {};

// The expected extremes are found by a plain search over the case's range, one channel at a time.
TEST_P(RawRange, StatisticsCoverTheEffectivePixels) {
    const RangeCase& c = GetParam();
    start({{"raw_ability", c.ability}, {"raw_bits", c.bits}});
    RAWDATAINFO info;
    std::memset(&info, 0, sizeof info);
    info.RawDataType = 1;
    ASSERT_TRUE(call<decltype(GetRawDataInfo)>("GetRawDataInfo")(&info));
    const bool wide = std::string(c.bits) == "16";
    for (unsigned ch = 0; ch < 3; ++ch) {
        std::uint32_t mx = 0, mn = 0xFFFF;
        std::uint64_t mxAt = 0, mnAt = 0;
        for (std::uint64_t p = c.first; p <= c.last; ++p) {
            // A 16-bit sample carries the 8-bit value in its high byte and 0x5A in its low byte,
            // so 255 becomes 0xFF5A and 0 becomes 0x005A.
            const std::uint32_t v = wide ? (std::uint32_t(sampleOf(p, ch)) << 8 | 0x5A) : sampleOf(p, ch);
            // The strict comparison keeps the first of equal samples. From pixel 300, channel 0
            // has its maximum at 511 and its minimum at 512.
            if (v > mx) mx = v, mxAt = p;
            if (v < mn) mn = v, mnAt = p;
        }
        EXPECT_EQ(info.max[ch], mx) << ch;
        EXPECT_EQ(info.min[ch], mn) << ch;
        EXPECT_EQ(info.maxIndex[ch], mxAt) << ch;
        EXPECT_EQ(info.minIndex[ch], mnAt) << ch;
    }
}

// Ability 8 narrows the line to 50..5049 and 16 starts it at 300. With both set (24) the range is
// that of 8 alone.
INSTANTIATE_TEST_SUITE_P(Cases, RawRange,
                         ::testing::Values(RangeCase {"wholeLine", "0", "8", 0, 5099},
                                           RangeCase {"effectivePixels", "8", "8", 50, 5049},
                                           RangeCase {"fromTheSideEdge", "16", "8", 300, 5099},
                                           RangeCase {"effectiveOverSideEdge", "24", "8", 50, 5049},
                                           RangeCase {"fromTheSideEdge16Bit", "16", "16", 300, 5099}),
                         [](const ::testing::TestParamInfo<RangeCase>& i) { return std::string(i.param.name); });

TEST_F(FlatRaw, DeviceWithoutRawDataRefusesBoth) {
    start({{"raw_ability", "2"}});
    RAWDATAINFO info;
    std::memset(&info, 0, sizeof info);
    EXPECT_FALSE(call<decltype(GetRawDataInfo)>("GetRawDataInfo")(&info));
    EXPECT_EQ(lastStatus(), 2006);
    // Setting the format still succeeds on this device, so the 2005 below belongs to the read.
    ASSERT_TRUE(prepare(3));
    std::vector<std::uint8_t> line(kRawPixels * 3, 0xEE);
    EXPECT_FALSE(call<decltype(ReadFlashRAMData)>("ReadFlashRAMData")(line.data(), kRawPixels * 3, 0));
    EXPECT_EQ(lastStatus(), 2005);
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](std::uint8_t b) { return b == 0xEE; }));
}

TEST_F(FlatRaw, FaxBoardTakesItsDataWhenTheDeviceSaysItHasOne) {
    // Both the board and capability bit 10 are set here; the default device, which has no board,
    // refuses the same call.
    start({{"fax_board", "1"}, {"capability_bits", "1+5+7+8+10"}});
    // The zero in the middle would cut the data to three bytes if it were handled as a string.
    std::uint8_t data[6] = {'f', 'a', 'x', 0, 1, 2};
    EXPECT_TRUE(call<decltype(SendFaxBoardData)>("SendFaxBoardData")(3, 6, data));
    EXPECT_EQ(model_->device().extras().faxType(), 3u);
    EXPECT_EQ(model_->device().extras().faxData(), std::vector<std::uint8_t>(data, data + 6));
}
