// The device may end a sheet's image data with end of page, end of data or
// end of scan. Whichever it reports, every sheet it reads reaches the
// application as its own page (one page a side in duplex), byte for byte,
// with an end of page in the page's status list.
#include <gtest/gtest.h>

#include <string>

#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

constexpr uint16_t kRes = 100;
constexpr uint32_t kSheetWidth = 600;
constexpr uint32_t kSheetLength = 900;
constexpr uint32_t kPixels = kSheetWidth * kRes / 300;
constexpr uint32_t kLines = kSheetLength * kRes / 300;
constexpr unsigned kSheets = 3;

using Report = emu::zod::PageEndReport;

struct PageEndCase {
    Report report;
    bool duplex;
    bool colour;
};

std::string Name(const ::testing::TestParamInfo<PageEndCase>& i)
{
    const char* r[] = {"eop", "eod", "eos"};
    return std::string(r[int(i.param.report)]) + (i.param.duplex ? "_duplex" : "_simplex") +
           (i.param.colour ? "_colour" : "_grey");
}

// Whether a piece ended with an end of data only: the page goes on in the
// next KSStartScan, as a frontend restarts its transfer there.
bool EndOfDataOnly(const ClientPage& piece)
{
    return piece.startResult == 0 && Contains(piece.statuses, -2038) && !Contains(piece.statuses, -2022);
}

class PageEndReports : public Zod50JobFixture, public ::testing::WithParamInterface<PageEndCase> {
protected:
    // Pages of a job, each gathered from its pieces, until KSStartScan
    // refuses or a page brings no data.
    std::vector<ClientPage> RunPieceJob(KsJobClient& client, size_t limit = 16)
    {
        client.Attach();
        EXPECT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        std::vector<ClientPage> pages;
        while (pages.size() < limit) {
            ClientPage page;
            for (int pieces = 0; pieces < 8; ++pieces) {
                ClientPage piece;
                const bool started = client.ScanPage(&piece);
                page.bytes.insert(page.bytes.end(), piece.bytes.begin(), piece.bytes.end());
                page.statuses.insert(page.statuses.end(), piece.statuses.begin(), piece.statuses.end());
                page.startResult = piece.startResult;
                page.stopResult = piece.stopResult;
                // The pieces' heights add up to the page's.
                const uint32_t height = page.info.Height + piece.info.Height;
                if (pieces == 0 || piece.info.Width != 0)
                    page.info = piece.info;
                page.info.Height = height;
                if (!started || !EndOfDataOnly(piece))
                    break;
            }
            pages.push_back(page);
            if (page.startResult != 0 || page.bytes.empty())
                break;
        }
        const long stop = KSStopJob(KS_APPLICATION_ID, client.handle());
        EXPECT_TRUE(stop == 0 || stop == -2010) << stop;
        return pages;
    }
};

TEST_P(PageEndReports, EverySheetIsItsOwnPage)
{
    const PageEndCase c = GetParam();
    Watchdog dog(240, "page end reports");
    emu::zod::Zod50Options o = SheetOptions(kSheets, kSheetWidth, kSheetLength);
    o.pageEnd = c.report;
    SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, c.colour);
    p.ScanMethod = c.duplex ? 4 : 1;
    OpenWith(o, p);
    KsJobClient client(handle);
    client.blockSize = 0;
    std::vector<ClientPage> pages = RunPieceJob(client);
    const size_t sides = c.duplex ? 2 : 1;
    ASSERT_EQ(pages.size(), kSheets * sides + 1);
    for (size_t i = 0; i < kSheets * sides; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(Contains(pages[i].statuses, -2022));
        const std::vector<uint8_t> want =
            RenderedSide(o, unsigned(i / sides + 1), int(i % sides), c.colour, kRes, kPixels, kLines);
        EXPECT_EQ(pages[i].bytes.size(), want.size());
        EXPECT_TRUE(pages[i].bytes == want);
        EXPECT_EQ(+pages[i].info.Height, kLines);
    }
    // After the last sheet: refused, or (after an end of scan, which is
    // followed by no feeder check) a page that reports the empty feeder.
    const ClientPage& after = pages.back();
    EXPECT_TRUE(after.startResult == -2015 || Contains(after.statuses, -2015)) << after.startResult;
    EXPECT_TRUE(after.bytes.empty());
    EXPECT_EQ(device->sheetsLeft(), 0u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageEndReports,
    ::testing::Values(PageEndCase{Report::EndOfPage, false, false}, PageEndCase{Report::EndOfPage, true, true},
                      PageEndCase{Report::EndOfData, false, false}, PageEndCase{Report::EndOfData, false, true},
                      PageEndCase{Report::EndOfData, true, false}, PageEndCase{Report::EndOfData, true, true},
                      PageEndCase{Report::EndOfScan, false, false}, PageEndCase{Report::EndOfScan, false, true},
                      PageEndCase{Report::EndOfScan, true, false}, PageEndCase{Report::EndOfScan, true, true}),
    Name);

}  // namespace
