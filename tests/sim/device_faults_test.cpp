// Faults of the emulated ZOD50, each with the answer a device gives.
#include <gtest/gtest.h>

#include "inprocess_fixture.h"

using namespace simtest;
using emu::zod::Zod50Options;

namespace {

// At the 100 dpi these tests get from the default window, 300 units of length make 100 lines, so a
// colour page is 824 * 100 * 3 = 247200 bytes and takes few reads.
WindowSpec shortPage() {
    WindowSpec w;
    w.length = 300;
    return w;
}

// Feeds one sheet and reads it; returns the ASC/ASCQ that ended it (0 if none).
uint16_t scanSheet(InProcessScanner& s, Page* page = nullptr) {
    // Stands in for the page when the caller wants only the code, so that the reads below need no
    // null check.
    Page local;
    Page& p = page ? *page : local;
    Result r = s.host.reserve(0);
    // A refused reserve means no page to read or release, so its sense code is returned at once.
    // Otherwise the code comes from the read that ended the page.
    if (r.status == 2) return r.sense.ascq;
    s.host.readPage(65536, &p);
    // The sheet is released before returning, so that the next call can reserve the one after it.
    // The release's own result is dropped here; the test of release faults calls it directly.
    s.host.release(0);
    return p.endAscq;
}

// An empty feeder is no error to the media check, which succeeds with bit 0 of byte 4 clear. Only
// the page reserve fails.
TEST(SimFaults, NoPaper) {
    Zod50Options o;
    o.sheets = 0;
    InProcessScanner s(o);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.mediaCheck(&d).good());
    EXPECT_EQ(d[4] & 1, 0);
    s.startJob(shortPage());
    Result r = s.host.reserve(0);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense.ascq, 0x8003);
}

TEST(SimFaults, PaperRunsOutAfterTheStack) {
    Zod50Options o;
    o.sheets = 2;
    InProcessScanner s(o);
    s.startJob(shortPage());
    std::vector<uint8_t> d;
    EXPECT_EQ(scanSheet(s), 0x8004);
    ASSERT_TRUE(s.host.mediaCheck(&d).good());
    EXPECT_EQ(d[4] & 1, 1);
    EXPECT_EQ(scanSheet(s), 0x8004);
    ASSERT_TRUE(s.host.mediaCheck(&d).good());
    EXPECT_EQ(d[4] & 1, 0);
}

// The limit comes from the window, not from the stack: after one sheet the media check and the
// reserve answer as if the feeder were empty.
TEST(SimFaults, FeederStopsAtTheWindowsSheetLimit) {
    InProcessScanner s;
    WindowSpec w = shortPage();
    w.sheets = 1;
    s.startJob(w);
    EXPECT_EQ(scanSheet(s), 0x8004);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.mediaCheck(&d).good());
    EXPECT_EQ(d[4] & 1, 0);  // the job's sheet is done, though paper is left
    EXPECT_EQ(scanSheet(s), 0x8003);
    s.host.release(2);
    s.startJob(w);  // a new job feeds again
    EXPECT_EQ(scanSheet(s), 0x8004);
}

TEST(SimFaults, JamAtTheGivenSheetAndCounted) {
    Zod50Options o;
    o.faults.jamAtSheet = 2;
    InProcessScanner s(o);
    s.startJob(shortPage());
    EXPECT_EQ(scanSheet(s), 0x8004);
    EXPECT_EQ(scanSheet(s), 0x8001);
    EXPECT_EQ(scanSheet(s), 0x8004);  // the next sheet feeds again
    auto rec = s.device->nvmRecord();
    // The last byte of the counter is enough for a count of one.
    EXPECT_EQ(rec[86 + 3], 1);  // JamCount
}

TEST(SimFaults, MultifeedAsChunkStatusOrAtPageEnd) {
    for (auto report : {emu::zod::MultifeedReport::Chunk, emu::zod::MultifeedReport::PageEnd}) {
        Zod50Options o;
        o.faults.multifeedAtSheet = 1;
        o.faults.multifeedReport = report;
        InProcessScanner s(o);
        s.startJob(shortPage());
        ASSERT_TRUE(s.host.reserve(0).good());
        std::vector<uint8_t> d;
        // 4096 bytes are far less than the 247200 of the page, so this read cannot reach the page
        // end and shows whether the fault comes early.
        Result first = s.host.read(0x0000, 4096, &d);
        if (report == emu::zod::MultifeedReport::Chunk) {
            EXPECT_EQ(first.sense.ascq, 0x8005);
            // After the chunk status the page can still be read on to its normal end. With the
            // other report the fault takes the place of the normal end code.
            Page rest;
            s.host.readPage(65536, &rest);
            EXPECT_EQ(rest.endAscq, 0x8004);
        } else {
            EXPECT_EQ(first.status, 0);
            Page rest;
            s.host.readPage(65536, &rest);
            EXPECT_EQ(rest.endAscq, 0x8016);
        }
    }
}

TEST(SimFaults, MultifeedAnsweredByTheReleaseOfItsSheet) {
    Zod50Options o;
    o.faults.multifeedAtSheet = 2;
    o.faults.multifeedReport = emu::zod::MultifeedReport::Release;
    InProcessScanner s(o);
    s.startJob(shortPage());
    // Sheets 1 and 3 frame the faulty one, showing that the error neither comes early nor stays.
    for (unsigned sheet = 1; sheet <= 3; ++sheet) {
        SCOPED_TRACE(sheet);
        ASSERT_TRUE(s.host.reserve(0).good());
        Page page;
        s.host.readPage(65536, &page);
        EXPECT_EQ(page.endAscq, 0x8004) << "the sheet reads as usual";
        Result r = s.host.release(0);
        EXPECT_EQ(r.status, sheet == 2 ? 2 : 0);
        if (sheet == 2) EXPECT_EQ(r.sense.ascq, 0x8005);
    }
    EXPECT_EQ(s.device->nvmRecord()[82 + 3], 1);  // MultifeedCount
    EXPECT_EQ(s.device->sheetsLeft(), 0u) << "the release took effect";
}

TEST(SimFaults, CoverOpenStands) {
    Zod50Options o;
    o.faults.coverOpen = true;
    InProcessScanner s(o);
    Result r = s.host.reserve(2);
    EXPECT_EQ(r.sense.ascq, 0x8002);
    std::vector<uint8_t> d;
    r = s.host.mediaCheck(&d);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense.ascq, 0x8002);
    // The condition outlasts its own reporting: two commands have already returned it, and a
    // separate sense request still does.
    SenseInfo standing;
    ASSERT_TRUE(s.host.requestSense(&standing, 1).transferOk);
    EXPECT_EQ(standing.ascq, 0x8002);
}

TEST(SimFaults, LampWarmsUpForTheGivenChecks) {
    Zod50Options o;
    o.faults.lampWarmingChecks = 2;
    InProcessScanner s(o);
    std::vector<uint8_t> d;
    // The first two checks use up the fault's count and give 2; the third finds the lamp ready and
    // gives 1.
    for (int expected : {2, 2, 1}) {
        ASSERT_TRUE(s.host.read(0x00A0, 5, &d).good());
        EXPECT_EQ(d[4], expected);
    }
}

TEST(SimFaults, ReserveBusy) {
    Zod50Options o;
    o.faults.reserveBusy = 1;
    InProcessScanner s(o);
    EXPECT_EQ(s.host.reserve(2).sense.ascq, 0x9000);
    EXPECT_TRUE(s.host.reserve(2).good());
}

TEST(SimFaults, DisconnectAfterTransfers) {
    Zod50Options o;
    o.faults.disconnectAfterTransfers = 3;
    InProcessScanner s(o);
    std::vector<uint8_t> d;
    // Each read counts once against the limit, so three pass and the fourth fails.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.host.read(0x00A0, 5, &d).transferOk);
    EXPECT_FALSE(s.host.read(0x00A0, 5, &d).transferOk);
    EXPECT_TRUE(s.device->disconnected());
}

TEST(SimFaults, EndOfDataAndEndOfScanReports) {
    for (auto [end, ascq] : {std::pair{emu::zod::PageEndReport::EndOfData, 0x8022},
                             std::pair{emu::zod::PageEndReport::EndOfScan, 0x8026}}) {
        Zod50Options o;
        o.pageEnd = end;
        InProcessScanner s(o);
        s.startJob(shortPage());
        Page p;
        // Only the end code differs between the reports; size and height must stay those of a full
        // page.
        EXPECT_EQ(scanSheet(s, &p), ascq);
        EXPECT_EQ(p.bytes.size(), size_t(824) * 100 * 3);
        EXPECT_EQ(p.end.height, 100u);
    }
}

TEST(SimFaults, ReadAfterThePageEndReportsAnEmptyEnd) {
    InProcessScanner s;
    s.startJob(shortPage());
    // The steps of scanSheet are written out because its release would come before the extra read.
    ASSERT_TRUE(s.host.reserve(0).good());
    Page p;
    s.host.readPage(65536, &p);
    std::vector<uint8_t> d;
    Result again = s.host.read(0x0000, 65536, &d);
    EXPECT_EQ(again.sense.ascq, 0x8004);
    EXPECT_EQ(again.sense.info, 0u);
}

}  // namespace
