// Continuous scanning through the driver's job and page calls, the real
// libusb and the emulated ZOD50: the feeder runs on within one reservation,
// every page (and, in duplex jobs, every rear side) arrives byte for byte,
// the run ends when the feeder is empty, device conditions and cancels end
// it cleanly, and the device sees one reservation for all sheets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

// Generated sheets smaller than this are blank; these differ sheet by sheet.
constexpr uint32_t kSheet = 1200;  // 1/300 inch, square
constexpr uint16_t kRes = 100;
constexpr uint32_t kPixels = kSheet * kRes / 300;
constexpr uint32_t kSheetLines = kSheet * kRes / 300;
// The request asks for more lines than a sheet has: each page ends at the
// device's end of page.
constexpr uint32_t kRequestLines = kSheetLines * 3 / 2;
constexpr uint16_t kContinuous = 0x4, kFixedLength = 0x2;

constexpr uint8_t kReserve = 0xE6, kRelease = 0xE7, kMediaCheck = 0xE8, kRead = 0xA8, kRequestSense = 0xE3;
constexpr uint16_t kEndOfPageSense = 0x8004;

bool ImageRead(const emu::TraceEntry& e)
{
    return e.block[0] == kRead && e.block[3] == 0 && e.block[4] == 0;
}

struct Job {
    bool colour = false;
    bool duplex = false;
    uint16_t ctrlMode = kContinuous;
    uint32_t pad = 0;  // bytes added to every line: a width stage on each side
};

SCANPARAMETER_VER200 MakeRequest(const Job& j)
{
    SCANPARAMETER_VER200 p = RawSheetRequest(kSheet, kRequestLines * 300 / kRes, kRes, j.colour);
    p.ScanMethod = j.duplex ? 4 : 1;
    p.CtrlMode = j.ctrlMode;
    p.BytesPerLine += j.pad;
    return p;
}

emu::zod::Zod50Options Options(unsigned sheets)
{
    return SheetOptions(sheets, kSheet, kSheet);
}

// The emulator's own rendering of one side of a sheet, as raw data.
std::vector<uint8_t> ExpectedSide(const emu::zod::Zod50Options& o, unsigned sheet, int side, bool colour)
{
    return RenderedSide(o, sheet, side, colour, kRes, kPixels, kSheetLines);
}

size_t CountOf(const std::vector<int64_t>& v, int64_t code)
{
    size_t n = 0;
    for (int64_t c : v)
        n += c == code ? 1 : 0;
    return n;
}

class ContinuousE2E : public Zod50JobFixture {
protected:
    void Open(const emu::zod::Zod50Options& o, const Job& j)
    {
        options = o;
        job = j;
        OpenWith(o, MakeRequest(j));
    }

    // The page delivered as page `i` of the job: sheet by sheet, the rear
    // side after the front in duplex jobs.
    std::vector<uint8_t> ExpectedPage(size_t i, unsigned firstSheet = 1) const
    {
        const size_t sides = job.duplex ? 2 : 1;
        const size_t line = kPixels * (job.colour ? 3 : 1);
        return Reshape(ExpectedSide(options, firstSheet + unsigned(i / sides), int(i % sides), job.colour), line,
                       line, job.pad);
    }

    unsigned SheetsFed() const { return options.sheets - device->sheetsLeft(); }

    // A job whose first page is cancelled after two blocks of 4096 bytes.
    void CancelFirstPageMidway(KsJobClient& client)
    {
        client.blockSize = 4096;
        client.cancelAfterBlocks = 2;
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
        ClientPage page;
        ASSERT_TRUE(client.ScanPage(&page));
        EXPECT_EQ(page.bytes.size(), 2u * 4096);
        EXPECT_EQ(page.stopResult, 0);
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    }

    // A new job reads its first two pages from the next sheet in the feeder.
    void ExpectNextJobStartsAtTheNextSheet(KsJobClient& client)
    {
        const unsigned fed = SheetsFed();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
        for (size_t i = 0; i < 2; ++i) {
            ClientPage page;
            ASSERT_TRUE(client.ScanPage(&page));
            EXPECT_EQ(page.stopResult, 0);
            EXPECT_TRUE(page.bytes == ExpectedPage(i, fed + 1)) << i;
        }
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
        EXPECT_EQ(ThreadCount(), threadsBefore);
    }

    emu::zod::Zod50Options options;
    Job job;
};

struct RunCase {
    const char* name;
    bool colour;
    bool duplex;
    long blockSize;
    int duplexMode = -1;  // the emulator's choice: lockstep for raw sides
};

class ContinuousRuns : public ContinuousE2E, public ::testing::WithParamInterface<RunCase> {};

// The whole feeder in one device cycle: one reservation, after every page
// only a feeder check, one release when the feeder is empty.
TEST_P(ContinuousRuns, EveryPageArrivesAndTheRunEndsAtNoPaper)
{
    const RunCase c = GetParam();
    Watchdog dog(240, c.name);
    const unsigned sheets = 3;
    emu::zod::Zod50Options o = Options(sheets);
    o.duplexMode = c.duplexMode;
    Open(o, Job{c.colour, c.duplex});
    KsJobClient client(handle);
    client.blockSize = c.blockSize;
    std::vector<ClientPage> pages = RunJob(client);
    const size_t expected = sheets * (c.duplex ? 2 : 1);
    ASSERT_EQ(pages.size(), expected + 1);
    for (size_t i = 0; i < expected; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        const std::vector<uint8_t> want = ExpectedPage(i);
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
        EXPECT_EQ(CountOf(pages[i].statuses, -2022), 1u);
        EXPECT_EQ(+pages[i].info.Height, kSheetLines);
        EXPECT_EQ(+pages[i].info.Width, kPixels);
    }
    // Sheets and sides differ, so a page delivered twice or out of turn shows.
    EXPECT_FALSE(pages[0].bytes == pages[1].bytes);
    EXPECT_FALSE(pages[0].bytes == pages[c.duplex ? 2 : 1].bytes);
    // The feeder is empty: the next job start finds no paper.
    EXPECT_EQ(pages[expected].startResult, -2015);
    EXPECT_EQ(device->sheetsLeft(), 0u);

    // Device side of the continuous job: everything between its one page
    // reservation and its one release is image reads and one feeder check
    // after each page end.
    const std::vector<emu::TraceEntry> all = trace->entries();
    size_t at = 0;
    while (at < all.size() && !(all[at].block[0] == kReserve && all[at].block[11] == 0))
        ++at;
    ASSERT_LT(at, all.size());
    size_t checks = 0, ends = 0;
    uint16_t lastReadSense = 0;
    for (++at; at < all.size() && all[at].block[0] != kRelease; ++at) {
        const emu::TraceEntry& e = all[at];
        if (e.block[0] == kRequestSense)
            continue;  // the host fetches the sense of a read that ended a page
        ASSERT_TRUE(ImageRead(e) || e.block[0] == kMediaCheck) << std::hex << int(e.block[0]);
        if (e.block[0] == kMediaCheck) {
            ++checks;
            EXPECT_EQ(lastReadSense, kEndOfPageSense) << "a feeder check follows a page end";
        } else {
            ends += e.ascq == kEndOfPageSense ? 1 : 0;
        }
        lastReadSense = e.block[0] == kMediaCheck ? 0 : e.ascq;
    }
    ASSERT_LT(at, all.size());
    EXPECT_EQ(all[at].block[11], 0) << "the job's cycle ends with a page release";
    EXPECT_EQ(checks, sheets);
    // Read in step, both reads of a sheet's last pair end its page; sides
    // read one after the other or chunk by chunk end one by one; an
    // interleaved stream ends once per sheet.
    const bool endPerSide = c.duplex && (c.duplexMode <= 0 || c.duplexMode >= 6);
    EXPECT_EQ(ends, sheets * (endPerSide ? 2 : 1));
    EXPECT_EQ(Count(kReserve, 0), 1u);
    EXPECT_EQ(Count(kRelease, 0), 1u);
    EXPECT_EQ(Count(kRelease, 2), 2u);  // the job, and the refused start
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuousRuns,
                         ::testing::Values(RunCase{"grey_simplex", false, false, 65536},
                                           RunCase{"colour_simplex_whole_pages", true, false, 0},
                                           RunCase{"grey_duplex", false, true, 65536},
                                           RunCase{"colour_duplex_odd_blocks", true, true, 10000},
                                           RunCase{"grey_duplex_demultiplexed", false, true, 65536, 1},
                                           RunCase{"grey_duplex_sides_in_turn", false, true, 65536, 6},
                                           RunCase{"colour_duplex_sides_in_turn_whole_pages", true, true, 0, 6},
                                           RunCase{"grey_duplex_sides_chunk_by_chunk_odd_blocks", false, true, 10000,
                                                   7},
                                           RunCase{"colour_duplex_sides_chunk_by_chunk", true, true, 65536, 7}),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// A request of fixed length: a sheet shorter than the request is filled
// with zeros to its length, and the next page still starts with the next
// sheet's own first line.
TEST_F(ContinuousE2E, FixedLengthPagesAreFilledWithoutTakingTheNextSheet)
{
    Watchdog dog(240, "fixed length");
    Open(Options(2), Job{false, false, kContinuous | kFixedLength});
    KsJobClient client(handle);
    client.blockSize = 8192;
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> want = ExpectedPage(i);
        want.resize(size_t(kPixels) * kRequestLines, 0);
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
        EXPECT_EQ(+pages[i].info.Height, kRequestLines);
    }
    EXPECT_EQ(pages[2].startResult, -2015);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

struct MultifeedCase {
    const char* name;
    emu::zod::MultifeedReport report;
};

class ContinuousMultifeed : public ContinuousE2E, public ::testing::WithParamInterface<MultifeedCase> {};

// Multi-feed detection set to go on: the page with the double feed carries
// the message, and the run goes on to the end of the feeder.
TEST_P(ContinuousMultifeed, TheMessageRidesWithThePageAndTheRunGoesOn)
{
    Watchdog dog(240, GetParam().name);
    emu::zod::Zod50Options o = Options(3);
    o.faults.multifeedAtSheet = 2;
    o.faults.multifeedReport = GetParam().report;
    Open(o, Job{});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].bytes == ExpectedPage(i)) << pages[i].bytes.size();
        EXPECT_EQ(CountOf(pages[i].statuses, -3101), i == 1 ? 1u : 0u);
        EXPECT_EQ(CountOf(pages[i].statuses, -2022), 1u);
    }
    EXPECT_EQ(pages[3].startResult, -2015);
    EXPECT_EQ(Count(kReserve, 0), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuousMultifeed,
                         ::testing::Values(MultifeedCase{"at_page_end", emu::zod::MultifeedReport::PageEnd},
                                           MultifeedCase{"on_first_read", emu::zod::MultifeedReport::Chunk}),
                         [](const ::testing::TestParamInfo<MultifeedCase>& i) { return std::string(i.param.name); });

// A jam ends the run: the page reports it, and the job end returns the
// status the device's cycle closed with.
TEST_F(ContinuousE2E, AJamEndsTheRunWithItsStatus)
{
    Watchdog dog(240, "jam");
    emu::zod::Zod50Options o = Options(3);
    o.faults.jamAtSheet = 2;
    Open(o, Job{});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 2);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].stopResult, 0);
    EXPECT_TRUE(pages[0].bytes == ExpectedPage(0));
    EXPECT_EQ(CountOf(pages[1].statuses, -2013), 1u);
    EXPECT_EQ(pages[1].stopResult, -2013);
    EXPECT_EQ(Count(kRelease, 0), 1u);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// A slow device, so that a cancel lands while sheets are still in the
// feeder.
emu::zod::Zod50Options SlowFeeder()
{
    emu::zod::Zod50Options o = Options(8);
    o.faults.delayPerTransferMs = 15;
    return o;
}

// After the cancel the device finishes the sheet it is reading and is
// released; it is not asked for anything else.
void ExpectCleanCancel(const std::vector<emu::TraceEntry>& all)
{
    size_t release = 0;
    while (release < all.size() && !(all[release].block[0] == kRelease && all[release].block[11] == 0))
        ++release;
    ASSERT_LT(release, all.size());
    ASSERT_EQ(release + 2, all.size()) << "only the job's release follows the cycle's";
    EXPECT_EQ(all[release + 1].block[0], kRelease);
    EXPECT_EQ(all[release + 1].block[11], 2);
    size_t last = release - 1;
    while (last > 0 && all[last].block[0] == kRequestSense)
        --last;
    EXPECT_TRUE(all[last].block[0] == kMediaCheck || all[last].ascq == kEndOfPageSense)
        << "the sheet was read to its end";
}

TEST_F(ContinuousE2E, CancelInTheMiddleOfAPageEndsTheRun)
{
    Watchdog dog(240, "cancel mid-page");
    Open(SlowFeeder(), Job{false, true});
    KsJobClient client(handle);
    CancelFirstPageMidway(client);
    EXPECT_GE(device->sheetsLeft(), 1u);
    ExpectCleanCancel(trace->entries());
    EXPECT_EQ(Count(kReserve, 0), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(ContinuousE2E, CancelBetweenPagesEndsTheRunAndTheNextJobStartsAfresh)
{
    Watchdog dog(240, "cancel between pages");
    Open(SlowFeeder(), Job{false, true});
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    for (size_t i = 0; i < 2; ++i) {
        ClientPage page;
        ASSERT_TRUE(client.ScanPage(&page));
        EXPECT_EQ(page.stopResult, 0);
        EXPECT_TRUE(page.bytes == ExpectedPage(i)) << i;
    }
    // The job stops after the first sheet's rear page: the device reader is
    // somewhere in the next sheet, which it reads to its end.
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_GE(device->sheetsLeft(), 1u);
    ExpectCleanCancel(trace->entries());
    EXPECT_EQ(ThreadCount(), threadsBefore);
    ExpectNextJobStartsAtTheNextSheet(client);
}

struct OwnStreamsCase {
    const char* name;
    bool colour;
    int duplexMode;  // 6: sides one after the other, 7: chunk by chunk
};

class ContinuousOwnStreams : public ContinuousE2E, public ::testing::WithParamInterface<OwnStreamsCase> {};

// Each side comes in a stream of its own: every side is its own page, front
// then rear, sheet by sheet; the run ends at the empty feeder, and with
// sheets put back the next job reads on with the next sheet.
TEST_P(ContinuousOwnStreams, EverySideIsAPageInTurnAndTheNextJobScans)
{
    const OwnStreamsCase c = GetParam();
    Watchdog dog(240, c.name);
    emu::zod::Zod50Options o = Options(3);
    o.duplexMode = c.duplexMode;
    Open(o, Job{c.colour, true});
    KsJobClient client(handle);
    client.blockSize = 16384;
    unsigned first = 1;
    for (unsigned run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const unsigned sheets = run == 0 ? 3 : 2;
        std::vector<ClientPage> pages = RunJob(client);
        ASSERT_EQ(pages.size(), 2 * sheets + 1);
        for (size_t i = 0; i < 2 * sheets; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(pages[i].stopResult, 0);
            const std::vector<uint8_t> want = ExpectedPage(i, first);
            EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
            EXPECT_EQ(CountOf(pages[i].statuses, -2022), 1u);
            EXPECT_EQ(+pages[i].info.Height, kSheetLines);
        }
        EXPECT_EQ(pages[2 * sheets].startResult, -2015);
        EXPECT_EQ(device->sheetsLeft(), 0u);
        EXPECT_EQ(Count(kReserve, 0), run + 1u);
        EXPECT_EQ(Count(kRelease, 0), run + 1u);
        EXPECT_EQ(ThreadCount(), threadsBefore);
        device->loadSheets(2);
        first += sheets;
    }
}

// A cancel while a sheet is read: the sheet is read to the end of both
// sides, both streams are read to their ends, and the next job starts.
TEST_P(ContinuousOwnStreams, CancelInTheMiddleOfASideEndsTheRun)
{
    const OwnStreamsCase c = GetParam();
    Watchdog dog(240, c.name);
    emu::zod::Zod50Options o = SlowFeeder();
    o.duplexMode = c.duplexMode;
    Open(o, Job{c.colour, true});
    KsJobClient client(handle);
    CancelFirstPageMidway(client);
    EXPECT_GE(device->sheetsLeft(), 1u);
    ExpectCleanCancel(trace->entries());
    EXPECT_EQ(ThreadCount(), threadsBefore);
    ExpectNextJobStartsAtTheNextSheet(client);
}

// Wider lines put a width stage on each side: the image-processing thread
// takes the sides page by page from their own streams.
TEST_P(ContinuousOwnStreams, WiderLinesPassTheStageSideBySide)
{
    const OwnStreamsCase c = GetParam();
    Watchdog dog(240, c.name);
    // More fronts than the front read pipe holds while the rear waits.
    const unsigned sheets = 10;
    emu::zod::Zod50Options o = Options(sheets);
    o.duplexMode = c.duplexMode;
    Job j{c.colour, true};
    j.pad = 6;
    Open(o, j);
    KsJobClient client(handle);
    client.blockSize = 10000;  // blocks that end inside a line
    std::vector<ClientPage> pages = RunJob(client, 2 * sheets + 1);
    CScannerManagerScannerItem* item = FindDeviceRecord(&handle);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Job.dwThreadPlan, 13u);
    ASSERT_EQ(pages.size(), 2 * sheets + 1);
    for (size_t i = 0; i < 2 * sheets; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        const std::vector<uint8_t> want = ExpectedPage(i);
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
        EXPECT_EQ(+pages[i].info.BytesPerLine, kPixels * (c.colour ? 3 : 1) + 6);
    }
    EXPECT_EQ(pages[2 * sheets].startResult, -2015);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, ContinuousOwnStreams,
                         ::testing::Values(OwnStreamsCase{"grey_sides_in_turn", false, 6},
                                           OwnStreamsCase{"colour_sides_in_turn", true, 6},
                                           OwnStreamsCase{"grey_sides_chunk_by_chunk", false, 7},
                                           OwnStreamsCase{"colour_sides_chunk_by_chunk", true, 7}),
                         [](const ::testing::TestParamInfo<OwnStreamsCase>& i) { return std::string(i.param.name); });

}  // namespace
