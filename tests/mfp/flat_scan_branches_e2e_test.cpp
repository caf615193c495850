// Job branches that only a differently built device opens: end-of-page
// padding chosen by the capability bits, single-sheet mode, the job's page
// count, the tuning set and a failure while a page is stopped.
#include <string>
#include <vector>

#include "flat_scan_fixture.h"

using namespace ksmfp::test;

namespace {

// The model's own bits (1, 5, 7, 8) with the given ones added.
std::string bitsWith(const std::string& extra) { return extra.empty() ? "1+5+7+8" : "1+5+7+8+" + extra; }

}  // namespace

// A sheet of 160/300 inch under a window starting at line 60 ends after 100
// of the 150 lines asked, and so does a flatbed page the device ends after
// 100 lines; ReadScan pads the rest of the page and beyond.
struct PaddingCase {
    const char* name;
    BYTE method, mode;
    const char* extraBits;
    std::vector<std::uint8_t> pattern;  // repeated from the end of the data on
};

void PrintTo(const PaddingCase& c, std::ostream* os) { *os << c.name; }

class EndOfPagePadding : public FlatScan, public ::testing::WithParamInterface<PaddingCase> {
protected:
    // Red inverted, green as it is, blue halved: the three padding values
    // differ whichever entry they come from.
    void setGamma() {
        std::vector<std::uint8_t> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            red[i] = static_cast<std::uint8_t>(255 - i);
            green[i] = static_cast<std::uint8_t>(i);
            blue[i] = static_cast<std::uint8_t>(i / 2);
        }
        auto set = call<decltype(SetGammaTable)>("SetGammaTable");
        ASSERT_TRUE(set(red.data(), 1, 256));
        ASSERT_TRUE(set(green.data(), 2, 256));
        ASSERT_TRUE(set(blue.data(), 3, 256));
    }
};

TEST_P(EndOfPagePadding, FollowsTheCapabilityBit) {
    const PaddingCase& c = GetParam();
    emu::ModelOptions device {{"capability_bits", bitsWith(c.extraBits)}};
    if (c.method == kFeeder)
        device.insert({{"sheets", "1"}, {"sheet_length", "160"}});
    else
        device.insert({"flatbed_page_lines", "100"});
    plug(device);
    ASSERT_TRUE(open());
    setGamma();
    ASSERT_TRUE(setUp(request(c.method, c.mode, 300, 40, 150)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    auto readScan = call<decltype(ReadScan)>("ReadScan");
    std::vector<std::uint8_t> all;
    while (all.size() < pageBytes() + 999) {
        std::vector<std::uint8_t> buf(333, 0x11);
        ASSERT_TRUE(readScan(nullptr, buf.data(), 333));
        all.insert(all.end(), buf.begin(), buf.end());
    }
    const std::size_t data = 100 * lineBytes();
    std::size_t wrong = 0;
    for (std::size_t i = data; i < all.size(); ++i) wrong += all[i] != c.pattern[(i - data) % c.pattern.size()];
    EXPECT_EQ(wrong, 0u) << "padding from byte " << data;
    EXPECT_NE(all[data - 1], 0x11) << "the data reach the end of the sheet";
    call<decltype(StopScan)>("StopScan")();
    endJob();
}

// Entry 220 of the tables without the bit, entry 0 with it. Lineart pads
// white (0x00) when the green value is light, else black (0xFF).
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfPagePadding,
    ::testing::Values(PaddingCase {"greyDefault", kFeeder, kGrey, "", {220}},
                      PaddingCase {"greyFeederBit", kFeeder, kGrey, "3", {0}},
                      PaddingCase {"greyFeederWithFlatbedBitOnly", kFeeder, kGrey, "4", {220}},
                      PaddingCase {"colourDefault", kFeeder, kColour, "", {35, 220, 110}},
                      PaddingCase {"colourFeederBit", kFeeder, kColour, "3", {255, 0, 0}},
                      PaddingCase {"lineartDefault", kFeeder, kLineart, "", {0x00}},
                      PaddingCase {"lineartFeederBit", kFeeder, kLineart, "3", {0xFF}},
                      PaddingCase {"flatbedGreyFlatbedBit", kFlatbed, kGrey, "4", {0}},
                      PaddingCase {"flatbedGreyFeederBitOnly", kFlatbed, kGrey, "3", {220}},
                      PaddingCase {"flatbedColourFlatbedBit", kFlatbed, kColour, "4", {255, 0, 0}}),
    [](const ::testing::TestParamInfo<PaddingCase>& i) { return std::string(i.param.name); });

// Single-sheet mode: one sheet per job, scanned with Scan class 1; the
// paper the feeder holds is withdrawn unless the device keeps it
// (capability bit 0). The tray keeps its other sheets either way.
struct SingleSheetCase {
    const char* name;
    const char* extraBits;
    unsigned withdrawals;
};

void PrintTo(const SingleSheetCase& c, std::ostream* os) { *os << c.name; }

class SingleSheetMode : public FlatScan, public ::testing::WithParamInterface<SingleSheetCase> {};

TEST_P(SingleSheetMode, EndsTheJobAfterOneSheet) {
    const SingleSheetCase& c = GetParam();
    plug({{"sheets", "3"}, {"sheet_length", "600"}, {"capability_bits", bitsWith(c.extraBits)}});
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFeeder, kGrey, 300, 40, 60);
    p.ExtScanParam = 0x8000 | 0x4000;
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    EXPECT_EQ(page.size(), pageBytes());
    EXPECT_EQ(unit().lastScanClass(), 1u);
    EXPECT_FALSE(model_->device().pcMode()) << "the job ended with its sheet";
    EXPECT_EQ(unit().feeder().withdrawals(), c.withdrawals);
    EXPECT_EQ(unit().feeder().sheetsInTray(), 2u);
    EXPECT_TRUE(endJob());
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleSheetMode,
                         ::testing::Values(SingleSheetCase {"paperWithdrawn", "", 1},
                                           SingleSheetCase {"paperKept", "0", 0}),
                         [](const ::testing::TestParamInfo<SingleSheetCase>& i) { return std::string(i.param.name); });

TEST_F(FlatScan, FeederPagesAreScannedWithScanClassZero) {
    plug({{"sheets", "1"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 60)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    EXPECT_EQ(unit().lastScanClass(), 0u);
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, JobEndsAtItsPageCountWithPaperLeft) {
    plug({{"sheets", "4"}, {"sheet_length", "600"}});
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(kFeeder, kGrey, 300, 40, 60);
    p.byTotalpages = 2;
    ASSERT_TRUE(setUp(p));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    EXPECT_TRUE(model_->device().pcMode()) << "page 1 of 2: the job goes on";
    ASSERT_TRUE(scanPage(page));
    EXPECT_FALSE(model_->device().pcMode()) << "page 2 of 2 ends the job";
    EXPECT_EQ(unit().feeder().sheetsInTray(), 2u) << "the rest stays in the tray";
    EXPECT_TRUE(endJob());
}

TEST_F(FlatScan, TuningSetReachesTheDeviceAtJobStart) {
    plug();
    ASSERT_TRUE(open());
    auto tune = call<decltype(TuneScanLength)>("TuneScanLength");
    // Lines at the optical 600 dpi, kept in 1/300 inch: head 120 -> 60, right 60 -> 30.
    tune(0, 120, 1);
    tune(0, 60, 3);
    ASSERT_TRUE(setUp(request(kFlatbed, kGrey, 300, 40, 60)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page));
    const std::array<std::uint16_t, 4> expected {60, 0, 0, 30};  // head, tail, left, right
    EXPECT_EQ(unit().tuning(), expected);
}

// A failure while a page is stopped ends the job and is reported.
struct StopFailureCase {
    const char* name;
    const char* fault;
};

void PrintTo(const StopFailureCase& c, std::ostream* os) { *os << c.name; }

class StopScanFailure : public FlatScan, public ::testing::WithParamInterface<StopFailureCase> {};

TEST_P(StopScanFailure, EndsTheJobWithItsCode) {
    const StopFailureCase& c = GetParam();
    plug({{"sheets", "2"}, {"sheet_length", "600"}, {"error_status", c.fault}});
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 60)));
    ASSERT_TRUE(call<decltype(StartScan)>("StartScan")());
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(readPage(page, 60));
    EXPECT_FALSE(call<decltype(StopScan)>("StopScan")());
    EXPECT_EQ(lastStatus(), std::stol(std::string(c.fault).substr(std::string(c.fault).find(':') + 1)));
    EXPECT_FALSE(model_->device().pcMode()) << "the job was ended";
    EXPECT_EQ(*static_cast<BYTE*>(dlsym(lib_, "blEndJob")), 1);
    // The next job starts afresh.
    ASSERT_TRUE(setUp(request(kFeeder, kGrey, 300, 40, 60)));
    ASSERT_TRUE(scanPage(page));
    EXPECT_TRUE(endJob());
}

INSTANTIATE_TEST_SUITE_P(Cases, StopScanFailure,
                         ::testing::Values(StopFailureCase {"readingTheFeeder", "@0x1004:2013"},
                                           StopFailureCase {"feederCoverOpened", "@0x1004:2014"}),
                         [](const ::testing::TestParamInfo<StopFailureCase>& i) { return std::string(i.param.name); });
