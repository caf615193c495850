// Calibration against replies the emulated scanner never gives: unusable
// sample sizes, no sample lines, a red target of 0. The answers are
// scripted; what is sent back is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "interface/gamma_store.h"
#include "model/scanner.h"
#include "prepare/calibration.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

// Stands in for the scanner: a test sets info and sample before DoCalibration, and afterwards
// reads and sends hold the transfers in the order they were made.
class ScriptedIo : public IoObject {
public:
    bool Read(uint8_t* buffer, uint32_t size, uint16_t type) override
    {
        reads.push_back({type, size});
        std::memset(buffer, 0, size);
        // Type 0x60 gets the info block, cut to the requested size. Other types get sample in each
        // byte after the first five, which stay 0.
        if (type == 0x60)
            std::memcpy(buffer, info, std::min<uint32_t>(size, sizeof(info)));
        else
            for (uint32_t i = 5; i < size; ++i)
                buffer[i] = sample;
        return true;
    }
    bool Send(const uint8_t* data, uint32_t size, uint16_t type) override
    {
        sends.push_back({type, std::vector<uint8_t>(data, data + size)});
        return true;
    }
    bool DoIo(uint8_t*, uint8_t*, uint32_t, uint32_t) override { return false; }
    bool GetButtonStatus(uint8_t*) override { return false; }

    uint8_t info[36] = {};
    uint8_t sample = 0x80;
    std::vector<std::pair<uint16_t, uint32_t>> reads;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sends;
};

class CalibrationReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InternalInitializeItem(&item));
        item.pIoObject = &io;
        item.pScanner = &model;
        SCANPARAMETER_UNION d;
        std::memset(&d, 0, sizeof(d));
        d.ScanMode = 2;
        model.DeviceParameters() = d;
    }
    void TearDown() override
    {
        // io and model are members of the fixture, not allocated for item, so item lets go of them
        // before it is deleted.
        item.pIoObject = nullptr;
        item.pScanner = nullptr;
        InternalDeleteItem(&item);
    }
    // W pixels, B bytes per sample, L lines, flags, targets.
    void Info(uint16_t w, uint8_t b, uint8_t l, uint8_t flags, uint16_t r, uint16_t g, uint16_t bl)
    {
        PutBe16(io.info + 4, w);
        io.info[6] = b;
        io.info[7] = l;
        io.info[9] = flags;
        PutBe16(io.info + 13, r);
        PutBe16(io.info + 15, g);
        PutBe16(io.info + 17, bl);
    }
    // Turns a recorded gain block into numbers: seven header bytes are skipped and each pair is
    // read low byte first, so CC 4C becomes 0x4CCC. A block of just the header gives an empty
    // list; an index beyond the recorded sends throws from at().
    std::vector<uint16_t> Gains(size_t send) const
    {
        const std::vector<uint8_t>& b = io.sends.at(send).second;
        std::vector<uint16_t> g;
        for (size_t i = 7; i + 1 < b.size(); i += 2)
            g.push_back(uint16_t(b[i] | (b[i + 1] << 8)));
        return g;
    }

    ScriptedIo io;
    CScanner model;
    CScannerManagerScannerItem item;
};

TEST_F(CalibrationReplies, SampleSizeOtherThanOneOrTwoBytesIsRefused)
{
    Info(16, 3, 3, 0, 200, 200, 200);
    EXPECT_FALSE(DoCalibration(&item));
    EXPECT_EQ(item.LastStatus.LastError, -2999);
    // The one read is the information block: the size is refused before samples are asked for.
    EXPECT_EQ(io.reads.size(), 1u);
    EXPECT_TRUE(io.sends.empty());
}

TEST_F(CalibrationReplies, NoSampleLinesGiveTheHighestGainWithoutOverrun)
{
    Info(16, 2, 0, 0, 200, 200, 200);
    ASSERT_TRUE(DoCalibration(&item));
    ASSERT_EQ(io.reads.size(), 2u);
    // 0 lines * 16 pixels * 2 bytes leaves just the 5 leading bytes.
    EXPECT_EQ(io.reads[1].second, 5u);
    EXPECT_EQ(Gains(0), std::vector<uint16_t>(16, 0xFFFF));
}

TEST_F(CalibrationReplies, EightBitSamplesCountAsHighBytes)
{
    // Sample 200 against target 240: 240 * 2^22 / 51200.
    Info(4, 1, 3, 0, 0, 240, 0);
    // Just the green target is set, so grey without a filter must use green. Sample 200 counts as
    // 200 * 256 = 51200, and 19660.8 is cut to 19660, 0x4CCC.
    io.sample = 200;
    ASSERT_TRUE(DoCalibration(&item));
    EXPECT_EQ(io.reads[1].first, 0x61);
    EXPECT_EQ(io.reads[1].second, 3u * 4 + 5);
    EXPECT_EQ(Gains(0), std::vector<uint16_t>(4, 0x4CCC));
}

TEST_F(CalibrationReplies, GreyTargetFollowsTheColourFilter)
{
    Info(2, 1, 3, 0, 100, 150, 250);
    io.sample = 200;
    model.DeviceParameters().ColorFilter = 3;
    ASSERT_TRUE(DoCalibration(&item));
    // Filter 3 picks the blue target: 250 gives 20480 (0x5000), while 100 would give 8192 and 150
    // would give 12288.
    EXPECT_EQ(Gains(0), std::vector<uint16_t>(2, uint16_t(250u * 4194304u / 51200u)));
}

TEST_F(CalibrationReplies, ColourWithRedTargetZeroSendsNeutralGains)
{
    model.DeviceParameters().ScanMode = 4;
    Info(4, 2, 3, 1, 0, 200, 200);
    ASSERT_TRUE(DoCalibration(&item));
    ASSERT_EQ(io.sends.size(), 3u);
    // Green and blue have targets of 200, yet they too must get 0x4000 when red is 0.
    for (size_t s = 0; s < 3; ++s)
        EXPECT_EQ(Gains(s), std::vector<uint16_t>(4, 0x4000)) << "block " << s;
}

TEST_F(CalibrationReplies, NoWidthSendsAnEmptyGainBlock)
{
    Info(0, 2, 3, 0, 200, 200, 200);
    ASSERT_TRUE(DoCalibration(&item));
    ASSERT_EQ(io.sends.size(), 1u);
    // Zero pixels leave the seven header bytes and no gains, but the block is still sent.
    EXPECT_EQ(io.sends[0].second.size(), 7u);
}

}  // namespace
