// Calibration against the emulated scanner: the exchanges it sends and the
// gains the device ends up with.
#include <gtest/gtest.h>

#include <algorithm>

#include "prepare/calibration.h"
#include "prepare_fixture.h"

namespace {

using emu::zod::CalibrationMode;

// Gain a column of mean level `level` needs for the target, clamped to the
// device's range 1.0 .. 4.0 (units of 1/16384).
uint16_t ExpectedGain(uint32_t target, uint32_t level)
{
    const uint64_t g = uint64_t(target) * 4194304u / std::max<uint32_t>(level, 1);
    return uint16_t(std::min<uint64_t>(std::max<uint64_t>(g, 0x4000), 0xFFFF));
}

uint16_t Le16(const std::vector<uint8_t>& d, size_t at)
{
    return uint16_t(d[at] | (d[at + 1] << 8));
}

emu::zod::Zod50Options Full()
{
    emu::zod::Zod50Options o;
    o.calibration = CalibrationMode::Full;
    return o;
}

TEST_F(PrepareOnDevice, NoCalibrationNeededReadsOnlyTheInformation)
{
    Open();
    SetRequest(Request(2, 8, kPixels));
    ASSERT_TRUE(DoCalibration(&item));
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x60, 36, 0}}));
    EXPECT_TRUE(device->calibrationGains().empty());
}

TEST_F(PrepareOnDevice, GreyCalibrationSendsOneBlockOfColumnGains)
{
    Open(Full());
    SetWindow(0x10);
    SetRequest(Request(2, 8, kPixels));
    ASSERT_TRUE(DoCalibration(&item));
    const uint64_t w = kPixels;
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x60, 36, 0}, {kRead, 0x61, 3 * 2 * w + 5, 0},
                                                {kSend, 0x82, 2 * w + 7, 0}}));
    // Three rows of 16-bit samples; the mean of three keeps every sample.
    const std::vector<uint8_t> samples = io->With(kRead, 0x61).at(0).in;
    const std::vector<uint16_t> gains = device->calibrationGains();
    ASSERT_EQ(gains.size(), w);
    for (uint64_t j = 0; j < w; ++j) {
        uint32_t sum = 0;
        for (uint64_t k = 0; k < 3; ++k)
            sum += Le16(samples, 5 + 2 * (j + k * w));
        ASSERT_EQ(gains[j], ExpectedGain(200, sum / 3)) << "column " << j;
    }
    const std::vector<uint8_t> block = io->With(kSend, 0x82).at(0).out;
    EXPECT_EQ(block[6], uint8_t((2 * w + 7) >> 8));
    EXPECT_EQ(std::count(block.begin(), block.begin() + 6, 0), 6);
}

TEST_F(PrepareOnDevice, ColourCalibrationSendsRedGreenAndBlueBlocks)
{
    Open(Full());
    SetWindow(0x80);
    SetRequest(Request(4, 24, kPixels));
    ASSERT_TRUE(DoCalibration(&item));
    const uint64_t w = kPixels;
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x60, 36, 0},
                                                {kRead, 0x62, 3 * 2 * w + 5, 0},
                                                {kSend, 0x82, 2 * w + 7, 0},
                                                {kSend, 0x82, 2 * w + 7, 0},
                                                {kSend, 0x82, 2 * w + 7, 0}}));
    // One row of interleaved red, green, blue samples; the planar table
    // puts colour c of pixel p at c * W + p.
    const std::vector<uint8_t> samples = io->With(kRead, 0x62).at(0).in;
    const std::vector<uint16_t> gains = device->calibrationGains();
    ASSERT_EQ(gains.size(), 3 * w);
    for (uint64_t c = 0; c < 3; ++c)
        for (uint64_t p = 0; p < w; ++p)
            ASSERT_EQ(gains[c * w + p], ExpectedGain(200, Le16(samples, 5 + 2 * (3 * p + c)))) << c << " " << p;
}

TEST_F(PrepareOnDevice, ColourSamplesWithoutBlockPerColourFlagSendRedOnly)
{
    // Feature 26: colour samples whenever no filter is set; the grey window
    // makes the device answer without the block-per-colour flag.
    Open(Full(), {static_cast<Device_Features>(26)});
    SetWindow(0x10);
    SetRequest(Request(2, 8, kPixels));
    ASSERT_TRUE(DoCalibration(&item));
    const uint64_t w = kPixels;
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x60, 36, 0}, {kRead, 0x62, 3 * 2 * w + 5, 0},
                                                {kSend, 0x82, 2 * w + 7, 0}}));
    const std::vector<uint8_t> samples = io->With(kRead, 0x62).at(0).in;
    const std::vector<uint16_t> gains = device->calibrationGains();
    ASSERT_EQ(gains.size(), w);
    for (uint64_t p = 0; p < w; ++p)
        ASSERT_EQ(gains[p], ExpectedGain(200, Le16(samples, 5 + 2 * (3 * p)))) << p;
}

TEST_F(PrepareOnDevice, FailedSampleReadEndsWithoutSendingGains)
{
    Open(Full());
    SetWindow(0x10);
    SetRequest(Request(2, 8, kPixels));
    io->failDataType = 0x61;
    EXPECT_FALSE(DoCalibration(&item));
    EXPECT_EQ(io->GetStatusWord(), -2023);
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x60, 36, 0}}));
    EXPECT_TRUE(device->calibrationGains().empty());
}

}  // namespace
