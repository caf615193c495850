// The scan job as the device serves it: window, gamma, reservation and
// feeding, page data with the printed sheet number and side, interlaced
// duplex, end of page, multi-feed, jams, counters and the lamp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sheet_placement.h"
#include "host_stub.h"
#include "mfp_options.h"
#include "mfp_test_page.h"
#include "mfp_usb_model.h"
#include "nvram_store.h"

using mfptest::HostStub;

namespace {

// The scan window a test fills in field by field. Source 0 is the flatbed, 1 the feeder's front, 2
// its rear and 3 both sides; mode 4 is grey, 5 colour. Width and length start at 0, which the
// device refuses, so a test has to set both.
struct Window {
    uint16_t xRes = 300, yRes = 300;
    uint32_t xStart = 0, yStart = 0, width = 0, length = 0, maxPaper = 0;
    uint16_t source = 0, mode = 4, adf = 0;
    uint8_t pages = 0;

    // Packs the fields low byte first into the 64 bytes that start() sends; offsets that no field
    // covers stay zero.
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b(64, 0);
        auto put = [&](size_t off, uint64_t v, size_t n) {
            for (size_t i = 0; i < n; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(0, xRes, 2); put(2, yRes, 2); put(4, xStart, 4); put(8, yStart, 4);
        put(12, width, 4); put(16, length, 4); put(20, maxPaper, 4);
        put(24, source, 2); put(26, mode, 2); put(28, adf, 2);
        b[31] = pages;
        return b;
    }
    // Bytes in a line of one side: 400 pixels make 400 bytes in grey and 1200 in colour.
    // Interlaced duplex needs twice that for each line pair.
    uint64_t bpl() const { return uint64_t{width} * (mode == 5 ? 3 : 1); }
};

// One device and one host for a whole scan job. The calls go start(), page(), read(), end();
// page() can be repeated for further sheets without another start(), as the window stays in force.
class Job {
public:
    explicit Job(emu::ModelOptions o) : model_(emu::mfp::parseMfpOptions(o)), host_(model_) {}

    // Stops at the first error, so no window is sent if 0x18 fails.
    uint32_t start(const Window& w) {
        window_ = w;
        if (auto e = host_.run(0x18, 0, 0).error) return e;
        if (auto e = host_.run(0x24, 0, 64, w.bytes()).error) return e;
        return 0;
    }
    // Reserves and then feeds; 0x1B is not sent when 0x16 reports an error.
    uint32_t page() {
        if (auto e = host_.run(0x16, 0, 0).error) return e;
        return host_.run(0x1B, 0, 0).error;
    }
    // Reads the page in chunks as the driver does; stops at an end of page.
    mfptest::Exchange read(uint64_t chunk, uint64_t total) {
        mfptest::Exchange all;
        while (all.data.size() < total) {
            // The last chunk is cut to what is missing, so the total is never exceeded.
            auto r = host_.run(0x1000, 0, std::min(chunk, total - all.data.size()));
            // Hands back the failed exchange alone; data from earlier chunks are dropped.
            if (r.error != 0) return r;
            all.data.insert(all.data.end(), r.data.begin(), r.data.end());
            all.passes += r.passes;
            // Code 3 ends the page even when fewer than `total` bytes came, as with a sheet
            // shorter than the window.
            if (r.lastWarning == 3) {
                all.lastWarning = 3;
                break;
            }
        }
        return all;
    }
    uint32_t end() {
        if (auto e = host_.run(0x17, 0, 0).error) return e;
        return host_.run(0x19, 0, 0).error;
    }

    // Must be declared before host_, which is built with a reference to it.
    emu::mfp::MfpUsbModel model_;
    HostStub host_;
    Window window_;
};

// A window on the feeder's front side at 300 dpi.
Window feederWindow(uint32_t width, uint32_t length) {
    Window w;
    w.width = width;
    w.length = length;
    w.source = 1;
    return w;
}

// The tag has to exist in the stream, since the result is dereferenced unchecked.
uint64_t counter(const emu::mfp::MfpUsbModel& m, uint32_t tag) {
    return *m.device().nvram().stream().numberOf(tag);
}

}  // namespace

TEST(ScanJob, FlatbedGreyPageCarriesItsLabelAndEndsWithCode3) {
    Job job(emu::ModelOptions{});
    Window w;
    w.width = 2480;
    w.length = 600;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    // The chunk is 422 whole lines of 2480 bytes, so the 600 lines take two reads, of 422 and 178
    // lines.
    const auto page = job.read(1046560, w.bpl() * w.length);
    ASSERT_EQ(page.error, 0u) << page.why;
    EXPECT_EQ(page.data.size(), w.bpl() * w.length);
    EXPECT_EQ(page.lastWarning, 3u);
    // "SHEET 1 FRONT" from (150, 150), one font dot 10 x 10 pixels: the S
    // has its top row in columns 1 to 4.
    auto at = [&](uint64_t x, uint64_t y) { return page.data[y * w.bpl() + x]; };
    // x = 150 is column 0 of the S, where its top row has no dot, so the white paper shows.
    EXPECT_EQ(at(150, 150), 255);
    EXPECT_EQ(at(160, 150), 0);
    // The far corner of the top row's last dot: column 4 spans x 190 to 199, and the first dot row
    // y 150 to 159.
    EXPECT_EQ(at(199, 159), 0);
    EXPECT_EQ(at(160, 221), 255) << "below the label";
    // The red square one inch below, seen as true grey.
    EXPECT_EQ(at(200, 460), (255 * 299) / 1000);
    EXPECT_EQ(job.end(), 0u);
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::FlatbedScanCount), 1u);
    // A flatbed page must leave the feeder's roller count alone.
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::RollerCount), 0u);
    EXPECT_TRUE(job.model_.violations().empty()) << job.model_.violations().front();
}

TEST(ScanJob, GammaTableOfTheChannelIsApplied) {
    Job job(emu::ModelOptions{});
    Window w;
    w.width = 800;
    w.length = 10;
    ASSERT_EQ(job.start(w), 0u);
    std::vector<uint8_t> inverted(512, 0);
    // The table has 256 entries of 2 bytes, low byte first; entry 0 becomes 255 and entry 255
    // becomes 0.
    for (int i = 0; i < 256; ++i) inverted[2 * i] = static_cast<uint8_t>(255 - i);
    // Sent after the window and before the page is reserved, so that it is in place when the first
    // line is scanned.
    ASSERT_EQ(job.host_.run(0x25, 0, 512, inverted).error, 0u);
    ASSERT_EQ(job.page(), 0u);
    const auto page = job.read(1 << 20, w.bpl() * w.length);
    ASSERT_EQ(page.error, 0u);
    EXPECT_EQ(page.data[0], 0) << "white paper through an inverting table";
}

TEST(ScanJob, InterlacedDuplexAlternatesFrontAndBackLines) {
    Job job(emu::ModelOptions{{"sheets", "1"}});
    Window w;
    w.xRes = w.yRes = 150;
    w.width = 400;
    w.length = 200;
    w.source = 3;
    w.mode = 5;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    // Both sides come in one stream: 2 * 1200 * 200 = 480000 bytes, which fits a single request of
    // 1 << 20.
    const auto page = job.read(1 << 20, 2 * w.bpl() * w.length);
    ASSERT_EQ(page.error, 0u);
    ASSERT_EQ(page.data.size(), 2 * w.bpl() * w.length);
    auto green = [&](unsigned side, uint64_t x, uint64_t y) { return page.data[(2 * y + side) * w.bpl() + 3 * x + 1]; };
    // Dot 5 x 5 from (75, 75); character 8 is F on the front, B on the back:
    // only the F has a dot in column 4 of its top row.
    const uint64_t x = 75 + 8 * 6 * 5 + 4 * 5;
    // x is 75 + 240 + 20 = 335: eight characters of six 5-pixel columns, then four columns into
    // the ninth.
    EXPECT_EQ(green(0, x, 75), 0);
    EXPECT_EQ(green(1, x, 75), emu::mfp::kFeederPaper.g) << "the feeder's paper";
    EXPECT_EQ(green(0, 80, 75), 0) << "both sides start with S";
    EXPECT_EQ(green(1, 80, 75), 0);
    ASSERT_EQ(job.end(), 0u);
    // A duplex sheet counts once, not once for each side.
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::AdfDuplexScanCount), 1u);
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::PadScanCount), 1u);
    EXPECT_TRUE(job.model_.violations().empty());
}

TEST(ScanJob, ShortSheetEndsThePageEarlyAndAnswersTheResentPacketWithNothing) {
    Job job({{"sheets", "1"}, {"sheet_length", "300"}});  // one inch
    Window w;
    w.xRes = w.yRes = 150;
    w.width = 400;
    w.length = 200;
    w.source = 1;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    // Sheet lengths are in 1/300 inch, so 300 gives 150 lines at 150 dpi. The host asks for 80000
    // bytes, gets 60000, and its second packet asks for the remaining 20000.
    const auto r = job.host_.run(0x1000, 0, w.bpl() * w.length);
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.data.size(), w.bpl() * 150);
    EXPECT_EQ(r.lastWarning, 3u);
    EXPECT_EQ(r.passes, 2u) << "the rest is asked for once and answered with a grant of 0";
    EXPECT_TRUE(job.model_.violations().empty());
}

TEST(ScanJob, FeederFaultsOnReserve) {
    struct Case {
        const char* name;
        emu::ModelOptions options;
        uint32_t code;
    };
    const Case cases[] = {
        {"empty tray", {}, 2015},
        {"cover open", {{"sheets", "1"}, {"cover_open", "1"}}, 2014},
        {"jam on pick", {{"sheets", "1"}, {"jam_on_pick", "1"}}, 2013},
    };
    for (const auto& c : cases) {
        Job job(c.options);
        Window w;
        w.width = 800;
        w.length = 100;
        w.source = 1;
        // The window is accepted in spite of the fault; the feeder's state matters only once a
        // page is reserved.
        ASSERT_EQ(job.start(w), 0u) << c.name;
        EXPECT_EQ(job.page(), c.code) << c.name;
    }
    Window flat;
    flat.width = 800;
    flat.length = 100;
    // The flatbed has its own cover option and its own code, apart from the feeder's 2014.
    Job coverUp(emu::ModelOptions{{"flatbed_cover_open", "1"}});
    ASSERT_EQ(coverUp.start(flat), 0u);
    EXPECT_EQ(coverUp.page(), 3007u);
}

TEST(ScanJob, JamOnPickLosesThatSheetOnly) {
    Job job({{"sheets", "2"}, {"jam_on_pick", "1"}});
    Window w;
    w.width = 2480;
    w.length = 300;
    w.source = 1;
    ASSERT_EQ(job.start(w), 0u);
    EXPECT_EQ(job.page(), 2013u);
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::JamCount), 1u);
    // Reserving again is enough to go on: the jammed sheet is gone and sheet 2 is picked under the
    // same window.
    ASSERT_EQ(job.page(), 0u);
    // The dot checked below lies at x = 150 + 6 * 60 = 510 and y = 160, the second font row at 10
    // pixels a dot.
    const auto page = job.read(1 << 20, w.bpl() * w.length);
    // "SHEET 2": character 6 is the digit; the 2 has a dot at column 0 of
    // its second row, the 1 has not.
    EXPECT_EQ(page.data[160 * w.bpl() + 150 + 6 * 60], 0);
}

TEST(ScanJob, MultiFeedIsReportedOnceBeforeTheSheetsData) {
    Job job({{"sheets", "1"}, {"multifeed_sheet", "1"}});
    Window w;
    w.width = 800;
    w.length = 100;
    w.source = 1;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    // The host treats code 2 as the end of the exchange, so this read brings no data; the next one
    // starts at the sheet's first line.
    EXPECT_EQ(job.host_.run(0x1000, 0, 1000).error, 2u);
    const auto page = job.read(1 << 20, w.bpl() * w.length);
    EXPECT_EQ(page.error, 0u);
    EXPECT_EQ(page.data.size(), w.bpl() * w.length) << "no data were lost";
    ASSERT_EQ(job.end(), 0u);
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::MultifeedCount), 1u);
}

TEST(ScanJob, SheetLongerThanTheMaximumPaperLengthIsAMultiFeed) {
    Job job({{"sheets", "1"}, {"sheet_length", "4200"}});
    Window w;
    w.width = 800;
    w.length = 100;
    w.source = 1;
    // The sheet of 4200 exceeds this limit. With the field left at 0, as in the next test, a sheet
    // of that length raises no multi-feed.
    w.maxPaper = 3508;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    EXPECT_EQ(job.host_.run(0x1000, 0, 1000).error, 2u);
}

// The feeder takes sheets up to 4200/300 inch: a longer one is scanned to
// the window's end but never leaves, so the read that would end its page
// reports the jam; one of the feeder's own length ends its page, and the
// next sheet is scanned as usual.
TEST(ScanJob, SheetLongerThanTheFeederTakesJamsAtTheEndOfItsPage) {
    struct Case {
        uint32_t length;
        bool jams;
    } cases[] = {{4200, false}, {4201, true}, {6000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Only the first sheet gets this length; the second falls back to the default of 3508.
        Job job({{"sheets", "2"}, {"sheet_lengths", std::to_string(c.length)}});
        // 4320 is 4200 plus 60 of overscan at each end, so the window outlasts the longest sheet
        // the feeder takes and the read runs into the end of the page.
        const Window w = feederWindow(800, 4320);  // the feeder's length and the tail overscan
        ASSERT_EQ(job.start(w), 0u);
        ASSERT_EQ(job.page(), 0u);
        const uint64_t chunk = w.bpl() * 1000;
        const auto first = job.host_.run(0x1000, 0, chunk);
        EXPECT_EQ(first.error, 0u);
        EXPECT_EQ(first.data.size(), chunk) << "the sheet's data come until the page would end";
        // Asks for the remaining 3320 lines in chunks of 1000. The jam shows up in one of these
        // reads, never in the first chunk.
        const auto page = job.read(chunk, w.bpl() * w.length - chunk);
        EXPECT_EQ(page.error, c.jams ? 2013u : 0u);
        EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::JamCount), c.jams ? 1u : 0u);
        // Releases the page, jammed or not; without it the feeder would stay jammed and page()
        // could not take sheet 2.
        ASSERT_EQ(job.host_.run(0x17, 0, 0).error, 0u);
        ASSERT_EQ(job.page(), 0u);
        const auto next = job.read(1 << 20, w.bpl() * w.length);
        EXPECT_EQ(next.error, 0u) << "sheet 2 is of the default length";
        // 3508 lines of the 4320 asked for: read() stops at the end-of-page code.
        EXPECT_EQ(next.data.size(), w.bpl() * 3508);
        EXPECT_TRUE(job.model_.violations().empty());
    }
}

TEST(ScanJob, JamInsideTheSheetStopsItsData) {
    Job job({{"sheets", "1"}, {"jam_in_sheet", "1"}});
    Window w;
    w.width = 800;
    w.length = 100;
    w.source = 1;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    // 8000 bytes are ten lines of the hundred, so the first read succeeds and the jam strikes
    // while most of the page is still to come.
    EXPECT_EQ(job.host_.run(0x1000, 0, 8000).error, 0u);
    EXPECT_EQ(job.host_.run(0x1000, 0, 8000).error, 2013u);
    EXPECT_EQ(job.host_.run(0x1000, 0, 8000).error, 2013u) << "stays jammed until released";
    // The jam does not keep the job from being closed.
    EXPECT_EQ(job.end(), 0u);
}

// WithdrawAllPaperInADF hands back the paper the feeder holds: a sheet in
// its path goes out unscanned, the tray keeps its sheets; the report file
// follows the tray.
TEST(ScanJob, MediaStatusAndWithdraw) {
    const std::string report = ::testing::TempDir() + "kg20_feeder_report";
    Job job(emu::ModelOptions{{"sheets", "3"}, {"feeder_report", report}});
    auto media = [&] { return job.host_.run(0x1004, 0, 16).data; };
    // Opens the file anew on each call, so it shows what the feeder last wrote.
    auto reported = [&] {
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The expected answer while paper is in the tray: 1 in the first byte, the other 15 zero.
    std::vector<uint8_t> present(16, 0);
    present[0] = 1;
    EXPECT_EQ(media(), present);
    EXPECT_EQ(reported(), "sheets_in_tray 3\nsheets_picked 0\nwithdrawals 0\n");
    ASSERT_EQ(job.start(feederWindow(800, 100)), 0u);
    ASSERT_EQ(job.page(), 0u);
    EXPECT_EQ(job.host_.run(0x1A, 0, 0).error, 0u);
    // Still reported as present, because two sheets remain in the tray.
    EXPECT_EQ(media(), present);
    const auto& feeder = job.model_.device().scanUnit().feeder();
    // The tray went from 3 to 2 when page() picked a sheet; withdrawing neither puts that one back
    // nor takes another.
    EXPECT_EQ(feeder.sheetsInTray(), 2u);
    EXPECT_EQ(feeder.withdrawals(), 1u);
    EXPECT_FALSE(job.model_.device().scanUnit().pageActive()) << "the picked sheet went out unscanned";
    EXPECT_EQ(reported(), "sheets_in_tray 2\nsheets_picked 1\nwithdrawals 1\n");
    std::remove(report.c_str());
}

TEST(ScanJob, WindowsTheDeviceCannotScanAreRefused) {
    struct Case {
        const char* name;
        Window w;
    };
    // A window the device accepts. Each case below spoils one field of a copy, so a refusal can
    // only be due to that field.
    Window ok;
    ok.width = 800;
    ok.length = 100;
    Window res = ok, mode = ok, wide = ok, bound = ok, empty = ok;
    res.xRes = 250;
    mode.mode = 0;  // the device has no lineart
    wide.width = 2600;
    bound.width = 801;
    empty.length = 0;
    const Case cases[] = {{"resolution", res}, {"lineart", mode}, {"too wide", wide},
                          {"pixel bound", bound}, {"empty", empty}};
    for (const auto& c : cases) {
        // A new device for each case, so that the violation count starts at zero.
        Job job(emu::ModelOptions{});
        EXPECT_EQ(job.start(c.w), 2005u) << c.name;
        EXPECT_EQ(job.model_.violations().size(), 1u) << c.name;
        // The refused window was not kept, so reserving fails with the same code.
        EXPECT_EQ(job.page(), 2005u) << c.name << ": no window, no reservation";
    }
}

// A feeder window may reach into the overscan the device offers at each
// edge (30 + 30 sideways, 60 + 60 lengthways, in 1/300 inch), no further.
TEST(ScanJob, FeederWindowMayReachIntoTheOfferedOverscan) {
    // Length 4320 is 4200 + 60 + 60 and just fits, while 4624 does not. Sideways, 2608 pixels are
    // still inside the limit and 2624 are beyond it.
    struct Case {
        uint32_t width, length;
        bool accepted;
    } cases[] = {{2608, 4200, true}, {2608, 4320, true}, {2624, 4200, false}, {2608, 4624, false}};
    for (const auto& c : cases) {
        Window w;
        w.source = 1;
        w.width = c.width;
        w.length = c.length;
        Job job(emu::ModelOptions{{"sheets", "1"}});
        // A window is either taken without a violation or refused with one; the two checks tie
        // both signs to the same expectation.
        EXPECT_EQ(job.start(w) == 0u, c.accepted) << c.width << " x " << c.length;
        EXPECT_EQ(job.model_.violations().empty(), c.accepted) << c.width << " x " << c.length;
    }
}

TEST(ScanJob, LampWarmsUpOverLightStatusReads) {
    Job job({{"light", "off"}, {"warmup_reads", "2"}});
    // The answer is one byte: 0 for off, 2 while warming up, 1 for ready.
    auto light = [&] { return job.host_.run(0x1003, 0, 1).data.at(0); };
    EXPECT_EQ(light(), 0);
    // Class 1 switches the lamp on and class 0, further down, switches it off.
    ASSERT_EQ(job.host_.run(0x26, 1, 1).error, 0u);
    EXPECT_EQ(light(), 2);
    EXPECT_EQ(light(), 2);
    // With warmup_reads at 2, two reads answer 2 and the third finds the lamp ready. Progress is
    // counted in reads, not in time, so the test needs no waiting.
    EXPECT_EQ(light(), 1);
    ASSERT_EQ(job.host_.run(0x26, 0, 1).error, 0u);
    EXPECT_EQ(light(), 0);
}

TEST(ScanJob, ReadWithoutAPageIsRecordedAndEndsAtOnce) {
    Job job(emu::ModelOptions{});
    ASSERT_EQ(job.host_.run(0x18, 0, 0).error, 0u);
    // No window was set and no page fed. The device answers with an end of page rather than an
    // error, which spares the host a wait for data, and notes the breach as a violation.
    const auto r = job.host_.run(0x1000, 0, 4096);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.lastWarning, 3u);
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(job.model_.violations().size(), 1u);
}

TEST(ScanJob, RawFormatFollowsTheLastRawParameter) {
    Job job(emu::ModelOptions{});
    auto format = job.host_.run(0x1005, 0, 38).data;
    ASSERT_EQ(format.size(), 38u);
    // Bytes 2 and 3 hold the line count, low byte first.
    EXPECT_EQ(format[2] | format[3] << 8, 10) << "line count before any raw parameter";
    std::vector<uint8_t> param(32, 0);
    param[0] = 3;  // LineNumber
    param[4] = 5;  // colour
    ASSERT_EQ(job.host_.run(0x27, 0, 32, param).error, 0u);
    // Has to be read again: the first answer is a copy from before the parameter was sent.
    format = job.host_.run(0x1005, 0, 38).data;
    EXPECT_EQ(format[2] | format[3] << 8, 3);
    EXPECT_EQ(format[4] | format[5] << 8, 24);
}

TEST(ScanJob, FeederRearSourceServesTheBackSide) {
    Job job(emu::ModelOptions{{"sheets", "1"}});
    Window w;
    w.xRes = w.yRes = 150;
    w.width = 400;
    w.length = 100;
    w.source = 2;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    const auto page = job.read(1 << 20, w.bpl() * w.length);
    ASSERT_EQ(page.data.size(), w.bpl() * w.length);
    const uint64_t x = 75 + 8 * 6 * 5 + 4 * 5;  // column 4 of the top row of F / B
    const emu::mfp::Rgb paper = emu::mfp::kFeederPaper;
    // Grey is the weighted sum of the paper's three channels, with weights that add up to 1000. At
    // x = 335 the F would have a dot, so paper here proves that the back was served.
    EXPECT_EQ(page.data[75 * w.bpl() + x], (paper.r * 299u + paper.g * 587u + paper.b * 114u) / 1000u) << "B, not F";
    // Five pixels to the left is column 3, the last dot in the top row of the B.
    EXPECT_EQ(page.data[75 * w.bpl() + x - 5], 0);
    ASSERT_EQ(job.end(), 0u);
    EXPECT_EQ(counter(job.model_, emu::mfp::nvtag::AdfSingleScanCount), 1u);
}

TEST(ScanJob, ResetEndsThePageAndPcMode) {
    Job job(emu::ModelOptions{{"sheets", "2"}});
    Window w;
    w.width = 800;
    w.length = 100;
    w.source = 1;
    ASSERT_EQ(job.start(w), 0u);
    ASSERT_EQ(job.page(), 0u);
    // Sent in mid-page on purpose, with a sheet picked and none of its data read.
    ASSERT_EQ(job.host_.run(0x10, 0, 0).error, 0u);
    EXPECT_FALSE(job.model_.device().pcMode());
    EXPECT_FALSE(job.model_.device().scanUnit().pageActive());
    EXPECT_FALSE(job.model_.device().scanUnit().reserved());
    // Two sheets less the one page() picked; the reset does not return it to the tray.
    EXPECT_EQ(job.model_.device().scanUnit().feeder().sheetsInTray(), 1u) << "the picked sheet went out";
    // A reset is allowed at this point, so it leaves no violation.
    EXPECT_TRUE(job.model_.violations().empty());
}
