// Device-JPEG jobs end to end: the emulated ZOD50 sends every side as a
// JPEG, the driver's plan decodes it for the stage chain and encodes the
// processed lines back into one page JPEG, or passes the device's JPEG on;
// every delivered page decodes to the emulator's side within JPEG error.
#include "jpeg_job_fixture.h"

namespace jpegjob {
namespace {

struct PlanCase {
    const char* name;
    Job job;
    uint32_t plan;
};

std::string CaseName(const ::testing::TestParamInfo<PlanCase>& info)
{
    return info.param.name;
}

class JpegPlans : public JpegJob, public ::testing::WithParamInterface<PlanCase> {};

// A page is its JPEG and nothing more: it ends with the end-of-image
// marker, with no bytes of the device's stream behind it.
void ExpectStreamEnd(const std::vector<uint8_t>& page)
{
    ASSERT_GE(page.size(), 2u);
    EXPECT_EQ(page[page.size() - 2], 0xFF) << page.size() << " bytes";
    EXPECT_EQ(page[page.size() - 1], 0xD9) << page.size() << " bytes";
}

TEST_P(JpegPlans, EveryPageDecodesToTheEmulatorsSide)
{
    const PlanCase c = GetParam();
    Watchdog dog(240, c.name);
    Open(c.job);
    KsJobClient client(handle);
    client.blockSize = 8192;  // pages larger than one block
    std::vector<ClientPage> pages = RunJob(client);
    EXPECT_EQ(Plan(), c.plan);
    const bool duplex = c.job.method == 4;
    const size_t sides = c.job.sheets * (duplex ? 2 : 1);
    ASSERT_EQ(pages.size(), sides + 1);
    for (size_t i = 0; i < sides; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        const unsigned sheet = unsigned(duplex ? i / 2 : i) + 1;
        ExpectPage(pages[i], sheet, duplex ? int(i % 2) : 0);
        ExpectStreamEnd(pages[i].bytes);
    }
    EXPECT_EQ(pages[sides].startResult, -2015) << "the feeder is empty";
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// Plans 0 and 4 pass the device's JPEG on; 33 and 37 decode it for the
// width stage that pads the lines and encode the processed lines again.
// Mode 6 sends the sides one after the other with their own packets, mode
// 7 alternates chunks of the two sides, mode 0 reads them in lockstep
// pairs. Modes 2 and 3 interleave blocks of the two sides in one stream
// that the split stage takes apart (plan 6); a mode-2 page end leaves the
// next sheet's first bytes in its chunk, a mode-3 page end skips to the
// last rear block: three sheets, so that a later sheet shows either.
INSTANTIATE_TEST_SUITE_P(
    Zod50, JpegPlans,
    ::testing::Values(PlanCase{"SimplexColourAsSent", Job{true, 1, 0, -1, 2}, 0},
                      PlanCase{"SimplexColourThroughTheChain", Job{true, 1, 6, -1, 2}, 33},
                      PlanCase{"SimplexGreyThroughTheChain", Job{false, 1, 5, -1, 2}, 33},
                      PlanCase{"DuplexMode6ColourAsSent", Job{true, 4, 0, 6, 2}, 4},
                      PlanCase{"DuplexMode6ColourThroughTheChain", Job{true, 4, 6, 6, 2}, 37},
                      PlanCase{"DuplexMode6GreyThroughTheChain", Job{false, 4, 3, 6, 2}, 37},
                      PlanCase{"DuplexMode0ColourAsSent", Job{true, 4, 0, 0, 2}, 4},
                      PlanCase{"DuplexMode0GreyThroughTheChain", Job{false, 4, 3, 0, 2}, 37},
                      PlanCase{"DuplexMode0ColourThroughTheChain", Job{true, 4, 6, 0, 2}, 37},
                      PlanCase{"DuplexMode7ColourAsSent", Job{true, 4, 0, 7, 2}, 4},
                      PlanCase{"DuplexMode7GreyThroughTheChain", Job{false, 4, 3, 7, 2}, 37},
                      PlanCase{"DuplexMode7ColourThroughTheChain", Job{true, 4, 6, 7, 2}, 37},
                      PlanCase{"DuplexMode2ColourAsSent", Job{true, 4, 0, 2, 3}, 6},
                      PlanCase{"DuplexMode2GreyAsSent", Job{false, 4, 0, 2, 3}, 6},
                      PlanCase{"DuplexMode3ColourAsSent", Job{true, 4, 0, 3, 3}, 6},
                      PlanCase{"DuplexMode3GreyAsSent", Job{false, 4, 0, 3, 3}, 6}),
    CaseName);

}  // namespace
}  // namespace jpegjob

namespace jpegjob {
namespace {

// Device faults and cancels at the stages of a JPEG plan: the failing page
// reports the code, no later page is delivered, the job ends and no thread
// is left.
struct FaultCase {
    const char* name;
    Job job;
    void (*faults)(emu::zod::Zod50Options&);
    int cancelAfterBlocks;  // the application cancels in that block of the failing page
    size_t failingPage;     // 0-based
    int64_t code;           // in the failing page's status lists or its stop result; 0: any failure
};

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& info)
{
    return info.param.name;
}

class JpegFaults : public JpegJob, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(JpegFaults, FailingPageEndsTheJobCleanly)
{
    const FaultCase c = GetParam();
    Watchdog dog(240, c.name);
    Open(c.job, c.faults);
    KsJobClient client(handle);
    client.blockSize = 4096;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    std::vector<ClientPage> pages;
    while (pages.size() < 8) {
        if (pages.size() == c.failingPage)
            client.cancelAfterBlocks = c.cancelAfterBlocks;
        pages.emplace_back();
        if (!client.ScanPage(&pages.back()) || pages.back().stopResult != 0 ||
            (c.cancelAfterBlocks != 0 && pages.size() > c.failingPage))
            break;
    }
    const long stop = KSStopJob(KS_APPLICATION_ID, &handle);
    if (c.code != 0) {
        EXPECT_EQ(stop, 0);
        EXPECT_GE(Count(0xE7, 2), 1u) << "the unit was released at the job's end";
    } else if (c.cancelAfterBlocks != 0) {
        EXPECT_TRUE(stop == 0 || stop == -2010) << stop;
        EXPECT_GE(Count(0xE7, 2), 1u) << "the unit was released at the job's end";
    }
    ASSERT_GT(pages.size(), c.failingPage);
    for (size_t i = 0; i < c.failingPage; ++i) {
        EXPECT_EQ(pages[i].stopResult, 0) << i;
        EXPECT_FALSE(DecodeWithLibjpeg(pages[i].bytes).pixels.empty()) << i;
    }
    const ClientPage& bad = pages[c.failingPage];
    if (c.code != 0)
        EXPECT_TRUE(Contains(bad.statuses, c.code) || bad.stopResult == c.code || bad.startResult == c.code)
            << "stop " << bad.stopResult << " start " << bad.startResult;
    else if (c.cancelAfterBlocks == 0)
        EXPECT_TRUE(bad.stopResult != 0 || bad.startResult != 0) << "the page after the device went fails";
    if (c.cancelAfterBlocks == 0)
        EXPECT_FALSE(Contains(bad.statuses, -2022)) << "the failing page is not reported as a good page end";
    EXPECT_LE(pages.size(), c.failingPage + 2);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    // The device is free again: a new job starts and ends.
    if (c.job.sheets > 3 && device->sheetsLeft() > 0) {
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
}

void Jam(emu::zod::Zod50Options& o) { o.faults.jamAtSheet = 2; }
void MultiFeed(emu::zod::Zod50Options& o) { o.faults.multifeedAtSheet = 2; }
// The device stops answering in the middle of the second sheet.
void Vanish(emu::zod::Zod50Options& o) { o.faults.disconnectAfterTransfers = 90; }

const Job kChain{true, 1, 6, -1, 3, 0x20};
const Job kDuplex6{true, 4, 6, 6, 3, 0x20};
const Job kDuplex0{false, 4, 3, 0, 3, 0x20};
const Job kDuplex7{true, 4, 6, 7, 3, 0x20};
// A cancel while the device reader is still feeding sheets.
const Job kChainLong{true, 1, 6, -1, 8};
const Job kDuplex6Long{true, 4, 6, 6, 6};
const Job kDuplex0Long{false, 4, 3, 0, 6};

INSTANTIATE_TEST_SUITE_P(
    Zod50, JpegFaults,
    ::testing::Values(FaultCase{"CancelSimplexChain", kChainLong, nullptr, 2, 0, 0},
                      FaultCase{"CancelDuplexMode6Chain", kDuplex6Long, nullptr, 2, 0, 0},
                      FaultCase{"CancelDuplexMode0Chain", kDuplex0Long, nullptr, 2, 0, 0},
                      FaultCase{"JamSimplexChain", kChain, Jam, 0, 1, -2013},
                      FaultCase{"JamDuplexMode6Chain", kDuplex6, Jam, 0, 2, -2013},
                      FaultCase{"JamDuplexMode0Chain", kDuplex0, Jam, 0, 2, -2013},
                      FaultCase{"JamDuplexMode7Chain", kDuplex7, Jam, 0, 2, -2013},
                      FaultCase{"MultiFeedSimplexChain", kChain, MultiFeed, 0, 1, -3101},
                      FaultCase{"MultiFeedDuplexMode6Chain", kDuplex6, MultiFeed, 0, 2, -3101},
                      FaultCase{"MultiFeedDuplexMode0Chain", kDuplex0, MultiFeed, 0, 2, -3101},
                      FaultCase{"MultiFeedDuplexMode7Chain", kDuplex7, MultiFeed, 0, 2, -3101},
                      FaultCase{"DeviceGoneSimplexChain", kChain, Vanish, 0, 1, 0},
                      FaultCase{"DeviceGoneDuplexMode0Chain", kDuplex0, Vanish, 0, 2, 0}),
    FaultName);

}  // namespace
}  // namespace jpegjob
