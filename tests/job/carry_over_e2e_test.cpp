// A device that ends a file inside a page (the emulated ZOD50's eof_lines):
// the page's first piece ends with an end of data and leaves the carry-over
// for the next KSStartScan, whose page end then reads nothing; the next
// piece goes on where the first ended and ends the page. The pieces
// together are the page, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "interface/driver_state.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "registry/scanner_item.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

constexpr uint16_t kRes = 100;
constexpr uint32_t kSheetWidth = 600, kSheetLength = 900;
constexpr uint32_t kPixels = kSheetWidth * kRes / 300, kLines = kSheetLength * kRes / 300;
constexpr uint32_t kFirstPiece = 100;  // lines before the file end
constexpr unsigned kSheets = 2;

struct CarryCase {
    bool colour;
    long blockSize;
    bool fixedLength;  // CtrlMode bit 1: the page is padded to its length
};

class CarryOver : public Zod50JobFixture, public ::testing::WithParamInterface<CarryCase> {
protected:
    void Open()
    {
        options = SheetOptions(kSheets, kSheetWidth, kSheetLength);
        options.endOfFileLines = kFirstPiece;
        SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, GetParam().colour);
        p.CtrlMode = GetParam().fixedLength ? 2 : 0;
        OpenWith(options, p);
        item = FindDeviceRecord(&handle);
        ASSERT_NE(item, nullptr);
    }

    emu::zod::Zod50Options options;
    CScannerManagerScannerItem* item = nullptr;
};

TEST_P(CarryOver, PiecesOfAPageMakeThePage)
{
    Watchdog dog(120, "carry-over");
    Open();
    const CarryCase c = GetParam();
    const uint32_t bpl = kPixels * (c.colour ? 3 : 1);
    KsJobClient client(handle);
    client.blockSize = c.blockSize;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    for (unsigned sheet = 1; sheet <= kSheets; ++sheet) {
        SCOPED_TRACE(sheet);
        ClientPage first, rest;
        ASSERT_TRUE(client.ScanPage(&first));
        EXPECT_EQ(first.stopResult, 0);
        EXPECT_TRUE(Contains(first.statuses, -2038));
        EXPECT_FALSE(Contains(first.statuses, -2022));
        EXPECT_EQ(first.bytes.size(), size_t(kFirstPiece) * bpl);
        EXPECT_EQ(+first.info.Height, kFirstPiece);
        // The page is not over: its end read nothing and the job goes on.
        EXPECT_EQ(item->Reader.CarryOver.dwActive, 1u);
        EXPECT_EQ(item->Reader.CarryOver.dwLinesDelivered, kFirstPiece);
        EXPECT_EQ(item->dwJobActive, 1u);
        ASSERT_TRUE(client.ScanPage(&rest));
        EXPECT_EQ(rest.stopResult, 0);
        EXPECT_TRUE(Contains(rest.statuses, -2022));
        EXPECT_EQ(+rest.info.Height, kLines - kFirstPiece);
        EXPECT_EQ(item->Reader.CarryOver.dwActive, 0u);
        std::vector<uint8_t> page = first.bytes;
        page.insert(page.end(), rest.bytes.begin(), rest.bytes.end());
        EXPECT_TRUE(page == RenderedSide(options, sheet, 0, c.colour, kRes, kPixels, kLines))
            << first.bytes.size() << " + " << rest.bytes.size();
    }
    ClientPage after;
    EXPECT_FALSE(client.ScanPage(&after));
    EXPECT_EQ(after.startResult, -2015);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// A cancel of the first piece ends the job and drops the carry-over: the
// next job starts a page of its own.
TEST_P(CarryOver, CancelledPieceEndsTheJob)
{
    Watchdog dog(120, "carry-over cancel");
    Open();
    KsJobClient client(handle);
    client.blockSize = GetParam().blockSize;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    ClientPage first;
    ASSERT_TRUE(client.ScanPage(&first));
    ASSERT_TRUE(Contains(first.statuses, -2038));
    const long stop = KSStopJob(KS_APPLICATION_ID, client.handle());
    EXPECT_TRUE(stop == 0 || stop == -2010) << stop;
    EXPECT_EQ(item->dwJobActive, 0u);
    EXPECT_EQ(item->Reader.CarryOver.dwActive, 0u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    ClientPage next;
    ASSERT_TRUE(client.ScanPage(&next)) << "start " << next.startResult << " stop " << next.stopResult << " bytes "
                                        << next.bytes.size() << " statuses " << next.statuses.size()
                                        << (next.statuses.empty() ? 0 : next.statuses.back());
    EXPECT_EQ(next.bytes.size(), size_t(kFirstPiece) * kPixels * (GetParam().colour ? 3 : 1));
    const long stop2 = KSStopJob(KS_APPLICATION_ID, client.handle());
    EXPECT_TRUE(stop2 == 0 || stop2 == -2010) << stop2;
}

INSTANTIATE_TEST_SUITE_P(Table, CarryOver,
                         ::testing::Values(CarryCase{false, 0, false}, CarryCase{true, 0, false},
                                           CarryCase{false, 7000, false}, CarryCase{true, 65536, false},
                                           CarryCase{false, 0, true}, CarryCase{true, 7000, true}),
                         [](const ::testing::TestParamInfo<CarryCase>& i) {
                             return std::string(i.param.colour ? "colour" : "grey") + "_block" +
                                    std::to_string(i.param.blockSize) + (i.param.fixedLength ? "_fixed" : "");
                         });

}  // namespace
