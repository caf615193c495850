// Gamma tables and the colour matrix sent to the emulated scanner: which
// stored table goes to which channel, and the matrix words the device keeps.
#include <gtest/gtest.h>

#include "prepare/colour_matrix.h"
#include "prepare/gamma_sending.h"
#include "prepare_fixture.h"

namespace {

// One request and the gamma blocks it must produce; blocks is in sending order, and its length is
// the number of sends expected.
struct GammaCase {
    const char* name;
    std::vector<Device_Features> features;
    uint32_t scanMode;
    uint8_t filter;
    std::vector<std::pair<int, int>> blocks;  // {store table, device channel}
};

class GammaSending : public PrepareOnDevice, public ::testing::WithParamInterface<GammaCase> {};

// Byte i of store table t is (i + 37 t) mod 256, so that every table is told
// apart by its first byte.
void MarkTables(CScannerManagerScannerItem& item, uint32_t n)
{
    // The store holds eight tables of n bytes one after the other. Their first bytes are 0, 37,
    // 74, 111, 148, 185, 222 and 3 (259 mod 256), all different.
    for (uint32_t t = 0; t < 8; ++t)
        for (uint32_t i = 0; i < n; ++i)
            item.pGammaTable[t * n + i] = uint8_t(i + 37 * t);
}

TEST_P(GammaSending, SendsTheChosenTablesToTheirChannels)
{
    const GammaCase& c = GetParam();
    Open({}, c.features);
    SCANPARAMETER_UNION d = Request(c.scanMode, 8, kPixels);
    d.ColorFilter = c.filter;
    SetRequest(d);
    const uint32_t n = TableSize();
    MarkTables(item, n);
    ASSERT_TRUE(DoSendGammaTable(&item));
    const std::vector<LinkExchange> sent = io->With(kSend, 0x81);
    ASSERT_EQ(sent.size(), c.blocks.size());
    for (size_t b = 0; b < sent.size(); ++b) {
        const std::vector<uint8_t>& block = sent[b].out;
        // An 8-byte header precedes the table; its bytes 3 and 4 hold the whole block's length,
        // high byte first. The size is asserted first because the checks below index into the
        // block.
        ASSERT_EQ(block.size(), n + 8);
        EXPECT_EQ(block[2], 1);
        EXPECT_EQ((block[3] << 8) | block[4], int(n + 8));
        EXPECT_EQ(block[6], c.blocks[b].second) << "block " << b;
        EXPECT_EQ(block[7], 8);
        EXPECT_EQ(block[8], uint8_t(37 * c.blocks[b].first)) << "block " << b;
        // A byte further in shows that the table runs forward from its start: table 3 has 111 at 0
        // and 116 at 5.
        EXPECT_EQ(block[8 + 5], uint8_t(5 + 37 * c.blocks[b].first)) << "block " << b;
    }
    for (const TraceStep& s : Steps())
        EXPECT_EQ(s.status, 0) << s;
}

const Device_Features kF43 = static_cast<Device_Features>(43);
const Device_Features kF27 = static_cast<Device_Features>(27);
const Device_Features kF6 = static_cast<Device_Features>(6);

// Grey with filter f sends table f to channel f - 1; without a filter it sends the same three
// blocks as colour. kF27 sends the filter's table to all three channels. kF43 puts table 4 in
// place of tables 1 to 3, and kF6 does so for mode 0x01000004. In the last case the filter of 2
// has no effect, as the mode is not plain grey.
INSTANTIATE_TEST_SUITE_P(
    Cases, GammaSending,
    ::testing::Values(GammaCase{"colour", {}, 4, 0, {{1, 0}, {2, 1}, {3, 2}}},
                      GammaCase{"greyNoFilter", {}, 2, 0, {{1, 0}, {2, 1}, {3, 2}}},
                      GammaCase{"greyGreenFilter", {}, 2, 2, {{2, 1}}},
                      GammaCase{"greyFilterToAll", {kF27}, 2, 3, {{3, 0}, {3, 1}, {3, 2}}},
                      GammaCase{"head2Colour", {kF43}, 4, 0, {{4, 0}, {4, 1}, {4, 2}}},
                      GammaCase{"head2Grey", {kF43}, 2, 1, {{4, 0}}},
                      GammaCase{"yccHead2", {kF6}, 0x01000004, 0, {{4, 0}, {4, 1}, {4, 2}}},
                      GammaCase{"yccWithoutFeature", {}, 0x02000004, 2, {{1, 0}, {2, 1}, {3, 2}}}),
    [](const ::testing::TestParamInfo<GammaCase>& i) { return std::string(i.param.name); });

TEST_F(PrepareOnDevice, InvertingModelSendsTheTableNegated)
{
    Open({}, {static_cast<Device_Features>(33)});
    SCANPARAMETER_UNION d = Request(2, 8, kPixels);
    // Filter 1 reduces the job to one block, from table 1, which starts at TableSize() in the
    // store.
    d.ColorFilter = 1;
    SetRequest(d);
    ASSERT_TRUE(DoSendGammaTable(&item));
    const std::vector<LinkExchange> sent = io->With(kSend, 0x81);
    ASSERT_EQ(sent.size(), 1u);
    // The complement is computed as int, so it is cast back to a byte: ~0x10 is -17 and becomes
    // 0xEF.
    for (uint32_t i = 0; i < TableSize(); ++i)
        ASSERT_EQ(sent[0].out[8 + i], uint8_t(~item.pGammaTable[TableSize() + i])) << i;
}

TEST_F(PrepareOnDevice, FilterBeyondTheColourChannelsIsRefusedWithoutSending)
{
    Open();
    SCANPARAMETER_UNION d = Request(2, 8, kPixels);
    d.ColorFilter = 5;
    SetRequest(d);
    EXPECT_FALSE(DoSendGammaTable(&item));
    EXPECT_EQ(item.LastStatus.LastError, -2005);
    // The filter is checked before the first transfer, so the device sees nothing of the refused
    // request.
    EXPECT_TRUE(Steps().empty());
}

TEST_F(PrepareOnDevice, FailedGammaSendStopsAtTheFirstBlock)
{
    Open();
    SetRequest(Request(4, 24, kPixels));
    io->failDataType = 0x81;
    EXPECT_FALSE(DoSendGammaTable(&item));
    // A colour job has three blocks; the failed attempt is itself recorded, and the other two are
    // not tried.
    EXPECT_EQ(io->With(kSend, 0x81).size(), 1u);
}

// A request and the nine matrix words it must leave in the device, in sending order; each word
// travels high byte first, so 04 00 is 0x0400.
struct MatrixCase {
    const char* name;
    uint32_t scanMode;
    uint8_t filter;
    std::vector<uint16_t> words;
};

class MatrixSending : public PrepareOnDevice, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(MatrixSending, DeviceKeepsTheNineWords)
{
    const MatrixCase& c = GetParam();
    Open();
    SCANPARAMETER_UNION d = Request(c.scanMode, 24, kPixels);
    d.ColorFilter = c.filter;
    SetRequest(d);
    ASSERT_TRUE(DoSendYCCMatrix(&item));
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kSend, 0x83, 18, 0}}));
    const std::vector<uint8_t> kept = device->storedSend(0x83);
    ASSERT_EQ(kept.size(), 18u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ((kept[2 * i] << 8) | kept[2 * i + 1], c.words[i]) << "word " << i;
}

// Colour and filtered grey get 0x0400 on the diagonal and 0 elsewhere, which leaves the channels
// unmixed. Unfiltered grey gets the first three words of the ycc case three times over, so that
// all three outputs carry the same mix.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixSending,
    ::testing::Values(MatrixCase{"ycc",
                                 0x01000004,
                                 0,
                                 {0x012B, 0x024B, 0x0072, 0x01F4, 0x11A2, 0x1051, 0x10A8, 0x114B, 0x01F4}},
                      MatrixCase{"colour", 4, 0, {0x0400, 0, 0, 0, 0x0400, 0, 0, 0, 0x0400}},
                      MatrixCase{"filteredGrey", 2, 2, {0x0400, 0, 0, 0, 0x0400, 0, 0, 0, 0x0400}},
                      MatrixCase{"greyFromColour",
                                 2,
                                 0,
                                 {0x012B, 0x024B, 0x0072, 0x012B, 0x024B, 0x0072, 0x012B, 0x024B, 0x0072}}),
    [](const ::testing::TestParamInfo<MatrixCase>& i) { return std::string(i.param.name); });

}  // namespace
