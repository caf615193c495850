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

class PageEndReports : public Zod50JobFixture, public ::testing::WithParamInterface<PageEndCase> {};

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
    ExpectEverySheetAPage(pages, o, kSheets, c.duplex, c.colour, kRes, kPixels, kLines);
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
