// A job may end after any page, whatever the application leaves in the
// feeder: KSStopScan(..., 0) after its last wanted page, then KSStopJob.
// Every such sequence must return, release the unit, leave no thread behind
// and let the next job scan, in simplex and in every duplex form the
// emulated ZOD50 offers, for grey, colour and device JPEG pages.
#include <gtest/gtest.h>

#include <string>

#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

// Small pages at a low resolution keep the table quick.
constexpr uint16_t kRes = 100;
constexpr uint32_t kSheetWidth = 600;
constexpr uint32_t kSheetLength = 600;
constexpr uint8_t kReserve = 0xE6, kRelease = 0xE7;

enum class Format { Grey, Colour, DeviceJpeg };

struct EarlyEndCase {
    int duplexMode;  // -1 simplex
    Format format;
};

std::string Name(const ::testing::TestParamInfo<EarlyEndCase>& i)
{
    const char* f[] = {"grey", "colour", "jpeg"};
    std::string side = i.param.duplexMode < 0 ? "simplex" : "duplex" + std::to_string(i.param.duplexMode);
    return side + "_" + f[int(i.param.format)];
}

class EarlyJobEnd : public Zod50JobFixture, public ::testing::WithParamInterface<EarlyEndCase> {
protected:
    SCANPARAMETER_VER200 Request() const
    {
        const EarlyEndCase c = GetParam();
        SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, c.format != Format::Grey);
        p.ScanMethod = c.duplexMode < 0 ? 1 : 4;
        if (c.format == Format::DeviceJpeg)
            p.ScanMode = 0x03000004;
        return p;
    }

    // One job that takes `wanted` pages and ends the ordinary way.
    void JobOf(size_t wanted)
    {
        SCOPED_TRACE("job of " + std::to_string(wanted) + " pages");
        KsJobClient client(handle);
        client.blockSize = 8192;
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        for (size_t i = 0; i < wanted; ++i) {
            ClientPage page;
            ASSERT_TRUE(client.ScanPage(&page)) << "page " << i << " start " << page.startResult;
            EXPECT_EQ(page.stopResult, 0) << "page " << i;
            EXPECT_TRUE(page.ended) << "page " << i;
            EXPECT_FALSE(page.bytes.empty()) << "page " << i;
        }
        // The job is still active: KSStopJob cancels it, so the page end
        // may report the cancel.
        const long stop = KSStopJob(KS_APPLICATION_ID, client.handle());
        EXPECT_TRUE(stop == 0 || stop == -2010) << stop;
        EXPECT_TRUE(UnitReleased());
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }

    // Every reservation the device saw was followed by a release.
    bool UnitReleased() const
    {
        bool reserved = false;
        for (const emu::TraceEntry& e : trace->entries()) {
            if (e.block[0] == kReserve)
                reserved = true;
            else if (e.block[0] == kRelease)
                reserved = false;
        }
        return !reserved;
    }
};

TEST_P(EarlyJobEnd, EndingAfterAnyPageReturnsAndTheNextJobScans)
{
    const EarlyEndCase c = GetParam();
    Watchdog dog(300, "early job end");
    emu::zod::Zod50Options o = SheetOptions(14, kSheetWidth, kSheetLength);
    o.duplexMode = c.duplexMode;
    OpenWith(o, Request());
    // Ends after a front side, after a whole sheet, after a later side:
    // every page index of the first two sheets, with sheets left over.
    const size_t sides = c.duplexMode < 0 ? 1 : 2;
    for (size_t wanted = 1; wanted <= 2 * sides; ++wanted) {
        JobOf(wanted);
        ASSERT_GT(device->sheetsLeft(), 0u);
    }
    JobOf(1);
}

INSTANTIATE_TEST_SUITE_P(Table, EarlyJobEnd,
                         ::testing::Values(EarlyEndCase{-1, Format::Grey}, EarlyEndCase{-1, Format::Colour},
                                           EarlyEndCase{-1, Format::DeviceJpeg}, EarlyEndCase{0, Format::Grey},
                                           EarlyEndCase{0, Format::Colour}, EarlyEndCase{0, Format::DeviceJpeg},
                                           EarlyEndCase{1, Format::Grey}, EarlyEndCase{1, Format::Colour},
                                           EarlyEndCase{1, Format::DeviceJpeg}, EarlyEndCase{2, Format::Grey},
                                           EarlyEndCase{2, Format::Colour}, EarlyEndCase{2, Format::DeviceJpeg},
                                           EarlyEndCase{3, Format::Grey}, EarlyEndCase{3, Format::Colour},
                                           EarlyEndCase{3, Format::DeviceJpeg}, EarlyEndCase{6, Format::Grey},
                                           EarlyEndCase{6, Format::Colour}, EarlyEndCase{6, Format::DeviceJpeg},
                                           EarlyEndCase{7, Format::Grey}, EarlyEndCase{7, Format::Colour},
                                           EarlyEndCase{7, Format::DeviceJpeg}),
                         Name);

}  // namespace

namespace {

// Page by page (CtrlMode bit 0, as a frontend without read-ahead asks):
// a job of one page feeds exactly one sheet, in duplex one sheet with its
// two sides, so that a run of single-page jobs gets the sheets in order.
class PageByPageJobs : public Zod50JobFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(PageByPageJobs, EachOnePageJobFeedsOneSheet)
{
    const bool duplex = GetParam();
    Watchdog dog(240, "page-by-page jobs");
    const unsigned sheets = 10;
    emu::zod::Zod50Options o = SheetOptions(sheets, kSheetWidth, kSheetLength);
    SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, false);
    p.ScanMethod = duplex ? 4 : 1;
    p.CtrlMode = 1;
    OpenWith(o, p);
    const uint32_t pixels = kSheetWidth * kRes / 300, lines = kSheetLength * kRes / 300;
    for (unsigned job = 1; job <= 4; ++job) {
        SCOPED_TRACE(job);
        KsJobClient client(handle);
        client.blockSize = 0;
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        for (int side = 0; side < (duplex ? 2 : 1); ++side) {
            ClientPage page;
            ASSERT_TRUE(client.ScanPage(&page));
            EXPECT_EQ(page.stopResult, 0);
            EXPECT_TRUE(page.bytes == RenderedSide(o, job, side, false, kRes, pixels, lines)) << "side " << side;
        }
        const long stop = KSStopJob(KS_APPLICATION_ID, client.handle());
        EXPECT_TRUE(stop == 0 || stop == -2010) << stop;
        EXPECT_EQ(device->sheetsLeft(), sheets - job);
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, PageByPageJobs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "duplex" : "simplex"; });

}  // namespace
