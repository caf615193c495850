// Background reference lines read from the emulated scanner: when they are
// read, how they are kept between jobs, and the padding colours they give.
#include <gtest/gtest.h>

#include "prepare/background_lines.h"
#include "prepare_fixture.h"

namespace {

const Device_Features kDeviceWidth = static_cast<Device_Features>(19);

// Every test starts with a freshly opened device and a grey window. Tests that run a second job
// clear the trace in between, so that BackgroundReads() counts only what the later job sent.
class Background : public PrepareOnDevice {
protected:
    void SetUp() override
    {
        Open({}, {kDeviceWidth});
        SetWindow(0x10);
    }
    size_t BackgroundReads() const
    {
        size_t n = 0;
        for (const TraceStep& s : Steps())
            n += s.opcode == kRead && s.type == 0x9B;
        return n;
    }
    // The method chooses the sides: 1 is the default single-sided job, 4 is used for duplex and 5
    // for the rear side only.
    SCANPARAMETER_UNION Grey(uint16_t method = 1) const { return Request(2, 8, kPixels, method); }
    // Bytes for one side at 8 bits per pixel. It is widened before multiplying so that it compares
    // with the 64-bit sizes in the trace.
    static constexpr uint64_t kSide = uint64_t(kPixels) * 2;  // two grey lines
};

TEST_F(Background, FirstJobReadsTheLinesAndPaddingTakesTheirLevel)
{
    SetRequest(Grey());
    ASSERT_TRUE(GetBackgroundToBuffer(&item));
    // Comparing the whole list also proves that nothing else was sent.
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x9B, kSide, 0}}));
    const std::vector<uint8_t> lines = io->With(kRead, 0x9B).at(0).in;
    ASSERT_NE(item.Background.pBuffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(item.Background.pBuffer, item.Background.pBuffer + kSide), lines);
    EXPECT_EQ(item.Background.dwFailed, 0u);
    EXPECT_EQ(item.Background.byReady, 1);
    ASSERT_TRUE(CountingPaddingValues(&item));
    // The grey padding level equals the sample in the middle of the first line.
    EXPECT_EQ(item.byPaddingColor[0], lines[kPixels / 2]);
    EXPECT_NE(item.byPaddingColor[0], 220) << "the device's backing is not the default colour";
}

TEST_F(Background, SameRequestAgainReadsNothingAndGivesTheSameColours)
{
    SetRequest(Grey());
    GetBackgroundToBuffer(&item);
    CountingPaddingValues(&item);
    const uint8_t first = item.byPaddingColor[0];
    trace->clear();
    // Cleared so that the old colour cannot pass as a new result: the second job has to work it
    // out again from the kept lines.
    item.byPaddingColor[0] = 0;
    GetBackgroundToBuffer(&item);
    CountingPaddingValues(&item);
    EXPECT_EQ(BackgroundReads(), 0u);
    EXPECT_EQ(item.byPaddingColor[0], first);
}

TEST_F(Background, ChangedGammaTableForcesANewRead)
{
    SetRequest(Grey());
    GetBackgroundToBuffer(&item);
    trace->clear();
    // The request itself is unchanged, which alone would read nothing, so the new read comes from
    // this flag. The call also resets it, or every later job would read again.
    item.dwGammaChanged = 1;
    GetBackgroundToBuffer(&item);
    EXPECT_EQ(BackgroundReads(), 1u);
    EXPECT_EQ(item.dwGammaChanged, 0u);
}

TEST_F(Background, LineArtJobInBetweenMakesTheNextGreyJobReadAgain)
{
    SetRequest(Grey());
    GetBackgroundToBuffer(&item);
    trace->clear();
    // A 1-bit job needs no lines. The old buffer survives it, yet the next grey job reads again,
    // so a non-null pBuffer does not prove that the lines can be reused.
    SetRequest(Request(0, 1, kPixels));
    GetBackgroundToBuffer(&item);
    EXPECT_EQ(BackgroundReads(), 0u) << "line art reads nothing";
    EXPECT_NE(item.Background.pBuffer, nullptr) << "and leaves the lines in place";
    SetRequest(Grey());
    GetBackgroundToBuffer(&item);
    EXPECT_EQ(BackgroundReads(), 1u);
}

TEST_F(Background, FailedReadGivesZeroPaddingAndARetryNextJob)
{
    SetRequest(Grey());
    // A failed read does not fail the job: the call returns true and byReady is set, and only
    // dwFailed tells that the lines are missing. Padding then becomes 0 and not the default 220.
    io->failDataType = 0x9B;
    ASSERT_TRUE(GetBackgroundToBuffer(&item));
    EXPECT_EQ(item.Background.dwFailed, 1u);
    EXPECT_EQ(item.Background.byReady, 1);
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], 0);
    io->failDataType = -1;
    trace->clear();
    // Same request as before, but lines that failed are not treated as kept, so this job reads
    // once more and clears dwFailed.
    GetBackgroundToBuffer(&item);
    EXPECT_EQ(BackgroundReads(), 1u);
    EXPECT_EQ(item.Background.dwFailed, 0u);
}

TEST_F(Background, DuplexWithOneReadPerSideKeepsBothParts)
{
    // In mode 0 the device delivers each side in a read of its own, front first.
    model->SetDuplexMode(0);
    SetRequest(Grey(4));
    GetBackgroundToBuffer(&item);
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x9B, kSide, 0}, {kRead, 0x9B, kSide, 0}}));
    ASSERT_NE(item.Background.pRear, nullptr);
    // Both sides share one buffer: pRear points kSide bytes into pBuffer and is not an allocation
    // of its own.
    EXPECT_EQ(item.Background.pRear, item.Background.pBuffer + kSide);
    const std::vector<uint8_t> rear = io->With(kRead, 0x9B).at(1).in;
    EXPECT_EQ(std::vector<uint8_t>(item.Background.pRear, item.Background.pRear + kSide), rear);
}

TEST_F(Background, DuplexInOneReadIsCutIntoItsSides)
{
    // Mode 2: the front side's lines come first, then the rear side's.
    model->SetDuplexMode(2);
    SetRequest(Grey(4));
    GetBackgroundToBuffer(&item);
    // A single read of twice the size; the result in memory is laid out as with two reads.
    EXPECT_EQ(Steps(), (std::vector<TraceStep>{{kRead, 0x9B, 2 * kSide, 0}}));
    const std::vector<uint8_t> both = io->With(kRead, 0x9B).at(0).in;
    ASSERT_NE(item.Background.pRear, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(item.Background.pBuffer, item.Background.pBuffer + kSide),
              std::vector<uint8_t>(both.begin(), both.begin() + kSide));
    EXPECT_EQ(std::vector<uint8_t>(item.Background.pRear, item.Background.pRear + kSide),
              std::vector<uint8_t>(both.begin() + kSide, both.end()));
}

TEST_F(Background, RearOnlyRequestOnDuplexDeviceKeepsOnlyTheRearLines)
{
    model->SetDuplexMode(0);
    // Both sides are still read, but only the second read is kept. Its lines go to the start of
    // pBuffer and pRear stays null, so a one-sided job finds its lines in pBuffer whichever side
    // it scans.
    SetRequest(Grey(5), Grey(4));
    GetBackgroundToBuffer(&item);
    EXPECT_EQ(BackgroundReads(), 2u);
    EXPECT_EQ(item.Background.pRear, nullptr);
    const std::vector<uint8_t> rear = io->With(kRead, 0x9B).at(1).in;
    EXPECT_EQ(std::vector<uint8_t>(item.Background.pBuffer, item.Background.pBuffer + kSide), rear);
}

TEST_F(Background, ModelWithBackgroundScanStepDoesNothing)
{
    SetRequest(Grey());
    // True here means that there was nothing to do, not that lines were read: the trace stays
    // empty.
    EXPECT_TRUE(ScanBackgroundToBuffer(&item));
    EXPECT_TRUE(Steps().empty());
}

}  // namespace
