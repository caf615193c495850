// Scanning through the flat exports against the emulated multifunction
// device over the real libusb: raw pages equal the device's own pages byte
// for byte, converted pages equal a reference made here from them, and
// cancels, early page ends, jams and multi-feeds end the job as they should.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "flat_scan_fixture.h"

using namespace ksmfp::test;

TEST_F(FlatScan, GreyFlatbedPageIsTheDevicesPage) {
    plug();
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 150, 120, 90)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 25));
    auto w = windowOf(request_, 0, 4, 150, 150, 120, 90);
    EXPECT_EQ(page, devicePage(w, 1, 0));
    // The flatbed job ended with its page; the caller's own end is harmless.
    EXPECT_TRUE(endJob());
    EXPECT_TRUE(endJob());
    EXPECT_EQ(lastStatus(), 0);
}

TEST_F(FlatScan, ColourFeederPagesComeInSheetOrder) {
    plug({{"sheets", "3"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kColour, 300, 64, 40)));
    auto w = windowOf(request_, 1, 5, 300, 300, 64, 40);
    for (unsigned sheet = 1; sheet <= 3; ++sheet) {
        std::vector<std::uint8_t> page;
        ASSERT_TRUE(scanPage(page, 7)) << sheet;
        EXPECT_EQ(page, devicePage(w, sheet, 0)) << sheet;
    }
    EXPECT_FALSE(unit().feeder().paperPresent());
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, RearSideFromTheFeeder) {
    plug({{"sheets", "1"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kRear, kGrey, 300, 48, 30)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    EXPECT_EQ(page, devicePage(windowOf(request_, 2, 4, 300, 300, 48, 30), 1, 1));
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, InterlacedDuplexServesTheRearFromMemory) {
    plug({{"sheets", "2"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kDuplex, kGrey, 300, 56, 50)));
    auto w = windowOf(request_, 3, 4, 300, 300, 56, 50);
    for (unsigned sheet = 1; sheet <= 2; ++sheet) {
        for (unsigned side = 0; side < 2; ++side) {
            std::uint64_t before = model_->exchanges();
            ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
            if (side == 1) EXPECT_EQ(model_->exchanges(), before) << "the rear page sends no command";
            std::vector<std::uint8_t> page;
            ASSERT_TRUE(readPage(page, 9));
            if (side == 1) EXPECT_EQ(model_->exchanges(), before);
            EXPECT_EQ(page, devicePage(w, sheet, side)) << sheet << "/" << side;
            ASSERT_TRUE(call<decltype(StopScan)>("StopScan")());
        }
    }
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, PageWiderThanAChunkIsReadInChunks) {
    // 2400 grey pixels and 600 lines: more than one 1 MiB chunk of line pairs.
    plug();
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFlatbed, kGrey, 300, 2400, 600);
    p.Left = p.Top = 0;
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 250));
    EXPECT_EQ(page, devicePage(windowOf(request_, 0, 4, 300, 300, 2400, 600), 1, 0));
}

TEST_F(FlatScan, ReadingPastThePageFailsAndEndsTheJob) {
    plug();
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 150, 40, 20)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    std::vector<std::uint8_t> buf(pageBytes() + 40);
    IO_STATUS io {};
    io.pBuffer = buf.data();
    io.dwRequestedBytes = static_cast<DWORD>(pageBytes() + 40);
    EXPECT_FALSE(call<decltype(ReadScanEx)>("ReadScanEx")(&io));
    EXPECT_EQ(lastStatus(), 2999);
    io.dwRequestedBytes = static_cast<DWORD>(pageBytes());
    ASSERT_TRUE(call<decltype(ReadScanEx)>("ReadScanEx")(&io));
    EXPECT_EQ(io.dwEffectiveBytes, pageBytes());
    io.dwRequestedBytes = 40;
    EXPECT_FALSE(call<decltype(ReadScanEx)>("ReadScanEx")(&io));
    EXPECT_EQ(lastStatus(), 2999);
    EXPECT_TRUE(call<decltype(StopScan)>("StopScan")());
    EXPECT_FALSE(unit().reserved());
}

TEST_F(FlatScan, EarlyEndOfPageGivesAShortRead) {
    // The sheet (100/300 inch from the top at 60/300) is shorter than the 150 lines asked.
    plug({{"sheets", "1"}, {"sheet_length", "160"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 150)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    std::vector<std::uint8_t> page;
    bool shortRead = false;
    ASSERT_TRUE(readPage(page, 150, &shortRead));
    EXPECT_TRUE(shortRead);
    auto w = windowOf(request_, 1, 4, 300, 300, 40, 150);
    EXPECT_EQ(page, devicePage(w, 1, 0, 100));
    IO_STATUS io {};
    std::vector<std::uint8_t> buf(40);
    io.pBuffer = buf.data();
    io.dwRequestedBytes = 40;
    EXPECT_FALSE(call<decltype(ReadScanEx)>("ReadScanEx")(&io));
    EXPECT_EQ(lastStatus(), 2999);
    call<decltype(StopScan)>("StopScan")();
    endJob();
}

TEST_F(FlatScan, ReadScanPadsAfterAnEarlyEnd) {
    plug({{"sheets", "1"}, {"sheet_length", "160"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 150)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    auto readScan = call<decltype(ReadScan)>("ReadScan");
    // Counts that are not whole lines: the byte stream is the same.
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 200 && all.size() < 100 * 40 + 1000; ++i) {
        std::vector<std::uint8_t> buf(333, 0x11);
        ASSERT_TRUE(readScan(nullptr, buf.data(), 333));
        all.insert(all.end(), buf.begin(), buf.end());
    }
    auto w = windowOf(request_, 1, 4, 300, 300, 40, 150);
    std::vector<std::uint8_t> expect = devicePage(w, 1, 0, 100);
    ASSERT_GE(all.size(), expect.size());
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), all.begin()));
    // Grey padding takes gamma entry 220 of the green table (identity).
    EXPECT_TRUE(std::all_of(all.begin() + expect.size(), all.end(), [](std::uint8_t b) { return b == 220; }));
    call<decltype(StopScan)>("StopScan")();
    endJob();
}

TEST_F(FlatScan, LineartIsMadeFromGreyByTheDriver) {
    plug();
    ASSERT_TRUE(open());
    // The area holds the printed label, half an inch from the corner.
    ASSERT_TRUE(setUp(request(kFlatbed, kLineart, 300, 400, 200)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 11));
    auto w = windowOf(request_, 0, 4, 300, 300, 400, 200);
    EXPECT_EQ(page, thresholdPage(devicePage(w, 1, 0), 400, 200));
    EXPECT_GT(inkBytes(page), 0u);
}

TEST_F(FlatScan, HalftoneIsTheChosenPatternAppliedToGrey) {
    plug();
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFlatbed, kHalftone, 300, 400, 200);
    p.HTPatternNo = 3;
    p.Top = 400;  // over the red and green squares: mid greys, where dither and diffusion differ
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 11));
    const auto* table = static_cast<const std::uint8_t*>(dlsym(lib_, "gHalftoneTbl"));
    ASSERT_NE(table, nullptr);
    std::vector<std::uint8_t> grey = devicePage(windowOf(request_, 0, 4, 300, 300, 400, 200), 1, 0);
    // The third pattern, not error diffusion.
    EXPECT_EQ(page, halftonePage(grey, 400, 200, table + 2 * 64));
    EXPECT_GT(inkBytes(page), 0u);
}

TEST_F(FlatScan, LowResolutionFromTheFeederIsScaledFromThreeHundred) {
    // 200 dpi from the feeder front is captured at 300 dpi and scaled down.
    plug({{"sheets", "1"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 200, 240, 200)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 13));
    auto w = windowOf(request_, 1, 4, 300, 300, 360, 300);
    std::vector<std::uint8_t> source = devicePage(w, 1, 0);
    EXPECT_TRUE(hasDarkPixels(source));
    EXPECT_EQ(page, scaledPage(source, 360, 300, 1, 240, 200, 360 * 256 / 240, 300 * 256 / 200));
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, ColourScaledAcrossChunks) {
    // 400 dpi is offered, 350 is not: the closest (400) is scaled down, in
    // several chunks; the page's last lines come out too.
    plug();
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFlatbed, kColour, 350, 700, 420);
    p.Left = p.Top = 0;
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 100));
    const std::uint32_t width = 800, length = 480;  // 400 * 700 / 350, 400 * 420 / 350
    std::vector<std::uint8_t> source = devicePage(windowOf(request_, 0, 5, 400, 400, width, length), 1, 0);
    EXPECT_TRUE(hasDarkPixels(source));
    ASSERT_EQ(page.size(), pageBytes());
    EXPECT_EQ(page, scaledPage(source, width, length, 3, 700, 420, std::int64_t(double(width) / 700 * 256),
                               std::int64_t(double(length) / 420 * 256)));
}

// Converted pages whose device window was widened to the 8-pixel bound:
// the page must be the requested area scaled by the ratio of the
// resolutions, never squeezed by the wider window.
struct OffBoundCase {
    const char* name;
    BYTE method, mode;
    WORD res, pixels, lines;
    std::uint32_t deviceRes;
};

void PrintTo(const OffBoundCase& c, std::ostream* os) { *os << c.name; }

class OffBoundScaling : public FlatScan, public ::testing::WithParamInterface<OffBoundCase> {};

TEST_P(OffBoundScaling, PageIsTheRequestedAreaScaled) {
    const OffBoundCase& c = GetParam();
    plug({{"sheets", "1"}, {"sheet_length", "900"}});
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(c.method, c.mode, c.res, c.pixels, c.lines);
    p.Left = 0;
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 17));
    ASSERT_EQ(page.size(), pageBytes());
    // The emulator's own rendering of exactly the requested area at the
    // device's resolution, no wider.
    const std::uint32_t areaWidth = c.pixels * c.deviceRes / c.res, areaLength = c.lines * c.deviceRes / c.res;
    ASSERT_NE(areaWidth % 8, 0u) << "the case must not fall on the bound";
    const unsigned bpp = c.mode == kColour ? 3 : 1;
    auto area = windowOf(request_, c.method == kFeeder ? 1 : 0, c.mode == kColour ? 5 : 4, c.deviceRes, c.deviceRes,
                         areaWidth, areaLength);
    std::vector<std::uint8_t> source = devicePage(area, 1, 0);
    EXPECT_TRUE(hasDarkPixels(source));
    const std::int64_t xRate = std::int64_t(c.deviceRes) * 256 / c.res;
    const std::int64_t yRate = std::int64_t(double(areaLength) / c.lines * 256);
    EXPECT_EQ(page, scaledPage(source, areaWidth, areaLength, bpp, c.pixels, c.lines, xRate, yRate));
    EXPECT_TRUE(endJob());
}

INSTANTIATE_TEST_SUITE_P(Cases, OffBoundScaling,
                         ::testing::Values(OffBoundCase {"grey200FromTheFeeder", kFeeder, kGrey, 200, 200, 120, 300},
                                           OffBoundCase {"colour200FromTheFeeder", kFeeder, kColour, 200, 130, 90, 300},
                                           OffBoundCase {"grey350OnTheFlatbed", kFlatbed, kGrey, 350, 701, 140, 400}),
                         [](const ::testing::TestParamInfo<OffBoundCase>& i) { return std::string(i.param.name); });

TEST_F(FlatScan, CancelInTheMiddleOfAPageEndsTheJob) {
    plug({{"sheets", "3"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 80)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    ASSERT_TRUE(readLines(20));
    call<decltype(DoCancel)>("DoCancel")();
    EXPECT_TRUE(call<decltype(StopScan)>("StopScan")());
    // The cancel withdrew the paper the feeder held (the tray keeps its
    // sheets) and left PC mode.
    EXPECT_FALSE(unit().reserved());
    EXPECT_EQ(unit().feeder().withdrawals(), 1u);
    EXPECT_TRUE(unit().feeder().paperPresent());
    EXPECT_TRUE(endJob());
    // The driver is ready for the next job.
    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 150, 40, 10)));
    std::vector<std::uint8_t> page;
    EXPECT_TRUE(scanPage(page));
}

// A cancel from another thread while a read runs, with small read grants
// so that the page would take many seconds: the read ends with 2010 long
// before the page's end, the device is left between commands, the cancel
// ends the job as any cancel does, and the next job scans.
class CancelDuringARead : public FlatScan, public ::testing::WithParamInterface<BYTE> {};

TEST_P(CancelDuringARead, EndsTheReadAndTheJob) {
    const BYTE method = GetParam();
    plug({{"sheets", "2"}, {"sheet_length", "2400"}, {"max_grant", "4096"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(method, kGrey, 300, 2400, 2000)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        call<decltype(DoCancel)>("DoCancel")();
    });
    std::vector<std::uint8_t> page(pageBytes());
    const BOOL read = call<decltype(ReadScan)>("ReadScan")(nullptr, page.data(), static_cast<DWORD>(page.size()));
    cancel.join();
    EXPECT_FALSE(read);
    EXPECT_EQ(lastStatus(), 2010);
    EXPECT_TRUE(unit().pageActive());  // the rest of the page was never asked for
    EXPECT_TRUE(call<decltype(StopScan)>("StopScan")());
    EXPECT_FALSE(unit().reserved());
    EXPECT_FALSE(model_->device().pcMode());
    EXPECT_EQ(unit().feeder().withdrawals(), 1u);  // the cancel withdrew the paper
    EXPECT_TRUE(unit().feeder().paperPresent());
    EXPECT_TRUE(endJob());

    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 150, 40, 10)));
    std::vector<std::uint8_t> next;
    EXPECT_TRUE(scanPage(next));
}

INSTANTIATE_TEST_SUITE_P(Sources, CancelDuringARead, ::testing::Values(kFeeder, kDuplex),
                         [](const ::testing::TestParamInfo<BYTE>& i) {
                             return std::string(i.param == kFeeder ? "feeder" : "duplex");
                         });

// The driver ended while it reads the front of the last duplex sheet: the
// job ends with it, so the device leaves PC-scanning mode and the next
// start of the driver scans again.
TEST_F(FlatScan, TerminatingDuringTheFrontOfTheLastDuplexSheetEndsTheJob) {
    plug({{"sheets", "2"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kDuplex, kGrey, 300, 56, 50)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));  // sheet 1, front
    ASSERT_TRUE(scanPage(page));  // sheet 1, rear
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());  // sheet 2 leaves the feeder empty
    ASSERT_FALSE(unit().feeder().paperPresent());
    ASSERT_TRUE(readLines(10));
    EXPECT_TRUE(call<decltype(TerminateDriver)>("TerminateDriver")());
    EXPECT_FALSE(model_->device().pcMode());
    EXPECT_FALSE(unit().reserved());

    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 150, 40, 10)));
    EXPECT_TRUE(scanPage(page));
}

TEST_F(FlatScan, StoppingEarlyWithoutCancelIsACancel) {
    // A page of more than one chunk, so that lines remain unread at the stop.
    plug({{"sheets", "2"}, {"sheet_length", "1000"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 2400, 600)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    ASSERT_TRUE(readLines(10));
    EXPECT_TRUE(call<decltype(StopScan)>("StopScan")());
    EXPECT_EQ(unit().feeder().withdrawals(), 1u);
    EXPECT_TRUE(unit().feeder().paperPresent());
    EXPECT_TRUE(endJob());
}

class CancelAtPageBoundary : public FlatScan, public ::testing::WithParamInterface<unsigned> {};

TEST_P(CancelAtPageBoundary, EndsCleanlyAndTheNextJobScans) {
    const unsigned pages = GetParam();
    plug({{"sheets", "4"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 32, 20)));
    auto w = windowOf(request_, 1, 4, 300, 300, 32, 20);
    for (unsigned i = 1; i <= pages; ++i) {
        std::vector<std::uint8_t> page;
        ASSERT_TRUE(scanPage(page));
        EXPECT_EQ(page, devicePage(w, i, 0));
    }
    call<decltype(DoCancel)>("DoCancel")();
    EXPECT_TRUE(endJob());
    EXPECT_FALSE(unit().reserved());
    // A new job picks the next sheet.
    ASSERT_TRUE(setUp(request_));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    EXPECT_EQ(page, devicePage(w, pages + 1, 0));
    call<decltype(DoCancel)>("DoCancel")();
    endJob();
}

INSTANTIATE_TEST_SUITE_P(Pages, CancelAtPageBoundary, ::testing::Values(0u, 1u, 2u, 3u));

struct FaultCase {
    const char* key;
    const char* value;
    bool failsAtStart;
    long code;
};

class FeederFault : public FlatScan, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FeederFault, GivesItsCode) {
    const FaultCase& c = GetParam();
    plug({{"sheets", "2"}, {"sheet_length", "600"}, {c.key, c.value}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 60)));
    if (c.failsAtStart) {
        EXPECT_FALSE(call<decltype(StartScan)>("StartScan")());
        EXPECT_EQ(lastStatus(), c.code);
    } else {
        ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
        std::vector<std::uint8_t> page;
        EXPECT_FALSE(readPage(page, 30));
        EXPECT_EQ(lastStatus(), c.code);
        // The failure is the job's: stopping ends the job.
        call<decltype(StopScan)>("StopScan")();
    }
    endJob();
    EXPECT_FALSE(unit().reserved());
}

INSTANTIATE_TEST_SUITE_P(Cases, FeederFault,
                         ::testing::Values(FaultCase {"jam_on_pick", "1", true, 2013},
                                           FaultCase {"jam_in_sheet", "1", false, 2013},
                                           FaultCase {"multifeed_sheet", "1", false, 3101},
                                           FaultCase {"cover_open", "1", true, 2014}));

TEST_F(FlatScan, EmptyFeederIsNoPaper) {
    plug({{"sheets", "0"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 60)));
    EXPECT_FALSE(call<decltype(StartScan)>("StartScan")());
    EXPECT_EQ(lastStatus(), 2015);
    endJob();
}

TEST_F(FlatScan, LightOffIsWarmingUp) {
    plug({{"light", "off"}, {"warmup_reads", "1"}});
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFlatbed, kGrey, 150, 40, 10);
    EXPECT_FALSE(call<decltype(SetScanParameter)>("SetScanParameter")(&p));
    EXPECT_EQ(lastStatus(), 2009);
    EXPECT_FALSE(call<decltype(SetScanParameter)>("SetScanParameter")(&p));
    EXPECT_EQ(lastStatus(), 2009);
    EXPECT_TRUE(call<decltype(SetScanParameter)>("SetScanParameter")(&p));
}

TEST_F(FlatScan, StatusCallsDuringAJobAnswerFromMemory) {
    plug({{"sheets", "1"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    BYTE adf = 0xEE, light = 0xEE;
    ASSERT_TRUE(call<decltype(GetADFStatus)>("GetADFStatus")(&adf));
    EXPECT_EQ(adf, 1);
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 20)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    std::uint64_t before = model_->exchanges();
    ASSERT_TRUE(call<decltype(GetLightStatus)>("GetLightStatus")(&light));
    ASSERT_TRUE(call<decltype(GetADFStatus)>("GetADFStatus")(&adf));
    SCANPARAMETER other = request(kFlatbed, kColour, 600, 8, 8);
    EXPECT_TRUE(call<decltype(SetScanParameter)>("SetScanParameter")(&other));
    EXPECT_EQ(model_->exchanges(), before);
    EXPECT_EQ(light, 1);
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(readPage(page, 20));
    ASSERT_TRUE(call<decltype(StopScan)>("StopScan")());
    EXPECT_TRUE(endJob());
    ASSERT_TRUE(call<decltype(GetADFStatus)>("GetADFStatus")(&adf));
    EXPECT_EQ(adf, 0);
}

TEST_F(FlatScan, GammaTablesReachTheDevice) {
    plug();
    ASSERT_TRUE(open());
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
    EXPECT_FALSE(call<decltype(SetGammaTable)>("SetGammaTable")(table, 4, 256));
    EXPECT_EQ(lastStatus(), 2005);
    EXPECT_FALSE(call<decltype(SetGammaTable)>("SetGammaTable")(table, 1, 255));
    ASSERT_TRUE(call<decltype(SetGammaTable)>("SetGammaTable")(table, 0, 256));
    ASSERT_TRUE(setUp(request(kFlatbed, kColour, 150, 24, 12)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    for (unsigned c = 1; c <= 3; ++c) {
        EXPECT_EQ(unit().gamma().entry(c, 0), 255) << c;
        EXPECT_EQ(unit().gamma().entry(c, 255), 0) << c;
    }
}

// The backend sets only the red, green and blue tables: a grey page takes
// their mean, level by level. The three tables differ (one inverted, one
// identity, one halved), so the mean is neither of them nor the identity.
TEST_F(FlatScan, GreyPageTakesTheMeanOfTheColourTables) {
    plug();
    ASSERT_TRUE(open());
    std::uint8_t tables[3][256];
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = static_cast<std::uint8_t>(255 - i);
        tables[1][i] = static_cast<std::uint8_t>(i);
        tables[2][i] = static_cast<std::uint8_t>(i / 2);
    }
    for (BYTE c = 1; c <= 3; ++c)
        ASSERT_TRUE(call<decltype(SetGammaTable)>("SetGammaTable")(tables[c - 1], c, 256));
    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 150, 120, 90)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 25));
    const std::vector<std::uint8_t> identity = devicePage(windowOf(request_, 0, 4, 150, 150, 120, 90), 1, 0);
    std::vector<std::uint8_t> expected = identity;
    for (std::uint8_t& v : expected) v = static_cast<std::uint8_t>((tables[0][v] + tables[1][v] + tables[2][v]) / 3);
    ASSERT_NE(expected, identity);
    EXPECT_EQ(page, expected);
    EXPECT_EQ(unit().gamma().entry(0, 0), 85);
    EXPECT_EQ(unit().gamma().entry(0, 255), (0 + 255 + 127) / 3);
}

TEST_F(FlatScan, SixHundredByThreeHundredScalesOnlyVertically) {
    // 600 x 600 asked with the 0x20 option: captured at 600 x 300, each axis
    // scaled by its own ratio (1 across, 2 down).
    plug();
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFlatbed, kGrey, 600, 480, 400);
    p.ExtScanParam = 0x20;
    p.Left = p.Top = 0;
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 64));
    std::vector<std::uint8_t> source = devicePage(windowOf(request_, 0, 4, 600, 300, 480, 200), 1, 0);
    EXPECT_TRUE(hasDarkPixels(source));
    EXPECT_EQ(page, scaledPage(source, 480, 200, 1, 480, 400, 256, 128));
}

TEST_F(FlatScan, ConvertedPageReadInPiecesThatAreNotLines) {
    plug({{"sheets", "1"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 200, 240, 200)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    auto readScan = call<decltype(ReadScan)>("ReadScan");
    std::vector<std::uint8_t> all;
    while (all.size() < pageBytes()) {
        std::uint64_t n = std::min<std::uint64_t>(1001, pageBytes() - all.size());
        std::vector<std::uint8_t> buf(n + 16, 0x5A);
        ASSERT_TRUE(readScan(nullptr, buf.data(), static_cast<DWORD>(n)));
        // Nothing beyond the count is touched.
        EXPECT_TRUE(std::all_of(buf.begin() + n, buf.end(), [](std::uint8_t b) { return b == 0x5A; }));
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    }
    std::vector<std::uint8_t> source = devicePage(windowOf(request_, 1, 4, 300, 300, 360, 300), 1, 0);
    EXPECT_EQ(all, scaledPage(source, 360, 300, 1, 240, 200, 384, 384));
    ASSERT_TRUE(call<decltype(StopScan)>("StopScan")());
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, WidthOffTheBoundIsCutFromWiderDeviceLines) {
    // 101 pixels: the device scans 104 (its bound is 8) and the driver cuts each line.
    plug();
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFlatbed, kGrey, 300, 101, 200);
    p.Left = 120;  // over the printed label
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    std::vector<std::uint8_t> odd(150);
    EXPECT_FALSE(call<decltype(ReadScan)>("ReadScan")(nullptr, odd.data(), 150));
    EXPECT_EQ(lastStatus(), 2005);
    ASSERT_TRUE(readPage(page, 33));
    std::vector<std::uint8_t> wide = devicePage(windowOf(request_, 0, 4, 300, 300, 104, 200), 1, 0);
    std::vector<std::uint8_t> expect;
    for (std::size_t y = 0; y < 200; ++y) expect.insert(expect.end(), wide.begin() + y * 104, wide.begin() + y * 104 + 101);
    EXPECT_TRUE(hasDarkPixels(expect));
    EXPECT_EQ(page, expect);
    EXPECT_TRUE(call<decltype(StopScan)>("StopScan")());
}
