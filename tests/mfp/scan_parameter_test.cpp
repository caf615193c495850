// SetScanParameter against a scripted device: the window and conversion
// each request gives, and the requests it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "device/ckg10.h"
#include "device_profile.h"
#include "fake_mfp_device.h"
#include "interface/exported_data.h"

using namespace ksmfp::test;

namespace {

// Sets up a scripted device and a driver started against it. The device's answers have to be in
// place before the driver is built, because both initialize calls run in the constructor. The
// device is declared first and so outlives the driver that holds its transport. Tests then send a
// request, and read the resulting window or the last error.
struct Rig {
    FakeMfpDevice dev;
    std::unique_ptr<CKG10> driver;

    explicit Rig(const InfoOptions& info = {}, std::uint8_t light = 1) {
        dev.deviceInformation = deviceInformation(info);
        dev.capability = {0xA2, 0x01};  // bits 1 (X and Y may differ), 5, 7 and 8
        dev.nvram = nvramStream();
        dev.answers[0x1003] = {light};
        driver = std::make_unique<CKG10>(dev.transport());
        EXPECT_TRUE(driver->InitializeDriver() && driver->InitializeScanner());
    }
    // The -1 start value matches none of the expected codes, so a status call that writes nothing
    // fails the comparison.
    long lastError() {
        long e = -1;
        driver->GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
        return e;
    }
};

// The memset leaves position, colour filter, halftone number and the extension bits at 0, so a
// test sets just the fields it is about.
SCANPARAMETER grey(BYTE method, WORD res, WORD pixels, WORD lines) {
    SCANPARAMETER p;
    std::memset(&p, 0, sizeof p);
    p.ScanMethod = method;
    p.ScanMode = 2;
    p.BitsPerPixel = 8;
    p.XRes = p.YRes = res;
    p.PixelNum = pixels;
    p.LineNum = lines;
    return p;
}

// The rates are captured over requested resolution in 1/256 steps, rounded down: 300 for 200 gives
// 384, 300 for 600 gives 128, and 400 for 350 gives 292.
struct WindowCase {
    const char* name;
    SCANPARAMETER request;
    std::uint16_t xRes, yRes;
    std::uint32_t width, length;
    std::uint16_t mode, source;
    bool convert, discard;
    std::int64_t xRate, yRate;  // checked when converting
};

// Works on its own copy and returns it, so a table entry can adjust a grey request inside its
// initializer. The edit is a plain function pointer, which a lambda converts to as long as it
// captures nothing.
SCANPARAMETER with(SCANPARAMETER p, void (*edit)(SCANPARAMETER&)) {
    edit(p);
    return p;
}

// Expected widths are the request scaled to the captured resolution, then rounded up to a multiple
// of 8. In the A4 case 1654 * 300 / 200 = 2481 becomes 2488; lines are scaled alike, 100 to 150,
// without that rounding. When no conversion runs, the surplus has to be dropped separately: 1001
// pixels are captured as 1008 and the discard flag is expected.
const WindowCase kWindows[] = {
    {"feeder below 300 is captured at 300", grey(1, 200, 200, 100), 300, 300, 304, 150, 4, 1, true, false, 384, 384},
    {"A4 width from the feeder at 200", grey(1, 200, 1654, 100), 300, 300, 2488, 150, 4, 1, true, false, 384, 384},
    {"flatbed keeps 200", grey(0, 200, 200, 100), 200, 200, 200, 100, 4, 0, false, false, 0, 0},
    {"lineart without a device mode", with(grey(0, 300, 160, 50), [](SCANPARAMETER& p) { p.ScanMode = 0; p.BitsPerPixel = 1; }),
     300, 300, 160, 50, 4, 0, true, false, 256, 256},
    {"width rounded to the bound", grey(0, 300, 1001, 10), 300, 300, 1008, 10, 4, 0, false, true, 0, 0},
    {"600 x 600 captured at 600 x 300", with(grey(0, 600, 400, 400), [](SCANPARAMETER& p) { p.ExtScanParam = 0x20; }),
     600, 300, 400, 200, 4, 0, true, false, 256, 128},
    {"closest offered resolution", grey(0, 350, 700, 70), 400, 400, 800, 80, 4, 0, true, false, 292, 292},
    {"duplex is interlaced", grey(4, 300, 80, 20), 300, 300, 80, 20, 4, 3, false, false, 0, 0},
    {"rear side", grey(5, 300, 80, 20), 300, 300, 80, 20, 4, 2, false, false, 0, 0},
    {"colour", with(grey(0, 150, 64, 8), [](SCANPARAMETER& p) { p.ScanMode = 4; p.BitsPerPixel = 24; }), 150, 150, 64, 8, 5,
     0, false, false, 0, 0},
    {"green channel", with(grey(0, 150, 64, 8), [](SCANPARAMETER& p) { p.ColorFilter = 2; }), 150, 150, 64, 8, 2, 0, false,
     false, 0, 0},
};

// GoogleTest finds this by argument lookup and prints the case name in place of a dump of the
// structure's bytes.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, FollowsTheRequest) {
    const WindowCase& c = GetParam();
    Rig r;
    SCANPARAMETER p = c.request;
    // Asserted and not just expected, since the window says nothing about this request once it has
    // been refused.
    ASSERT_TRUE(r.driver->SetScanParameter(&p)) << r.lastError();
    const KSMFP_ScanWindow& w = r.driver->scanWindow();
    // The unary plus passes a promoted copy to the comparison, so no reference is bound to the
    // structure's field.
    EXPECT_EQ(+w.XRes, c.xRes);
    EXPECT_EQ(+w.YRes, c.yRes);
    EXPECT_EQ(+w.Width, c.width);
    EXPECT_EQ(+w.Length, c.length);
    EXPECT_EQ(+w.ImageMode, c.mode);
    EXPECT_EQ(+w.ImageSource, c.source);
    EXPECT_EQ(r.driver->interlacedDuplex(), c.source == 3);
    EXPECT_EQ(r.driver->converts(), c.convert);
    EXPECT_EQ(r.driver->discardsPixels(), c.discard);
    // Cases without conversion carry 0 as a filler for the rates, so these are compared for
    // converting cases alone.
    if (c.convert) {
        EXPECT_EQ(r.driver->xRate(), c.xRate);
        EXPECT_EQ(r.driver->yRate(), c.yRate);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Window, ::testing::ValuesIn(kWindows));

TEST(ScanParameter, PositionsPaperLengthAndPages) {
    Rig r;
    SCANPARAMETER p = grey(1, 300, 100, 100);
    p.Left = 150;
    p.Top = 75;
    // The paper length arrives in finer units than the window's: at 300 dpi 16800 becomes 4200, a
    // quarter. Left and Top pass through unchanged.
    p.wPaperLength = 16800;
    p.byTotalpages = 3;
    p.EnableBatchScan = 1;
    p.ExtScanParam = 0x8000 | 0x1000;
    ASSERT_TRUE(r.driver->SetScanParameter(&p));
    const KSMFP_ScanWindow& w = r.driver->scanWindow();
    EXPECT_EQ(+w.XStart, 150u);
    EXPECT_EQ(+w.YStart, 75u);
    EXPECT_EQ(+w.MaxPaperLength, 4200u);
    EXPECT_EQ(+w.PagesPerJob, 3);
    EXPECT_EQ(+w.ADFCapability, 1 | 2 | 4);
}

// Pattern numbers count from 1 and the index from 0, so 5 selects index 4. Number 0 is replaced by
// 1 in the caller's own structure, and 17 is accepted with index 0. The three requests go to one
// driver, which shows that a new request needs no new initialization.
TEST(ScanParameter, HalftonePatternNumbers) {
    Rig r;
    SCANPARAMETER p = grey(0, 300, 64, 8);
    p.ScanMode = 1;
    p.BitsPerPixel = 1;
    p.HTPatternNo = 0;
    ASSERT_TRUE(r.driver->SetScanParameter(&p));
    EXPECT_EQ(p.HTPatternNo, 1);
    EXPECT_EQ(gHalftoneIndex, 0u);
    p.HTPatternNo = 17;
    ASSERT_TRUE(r.driver->SetScanParameter(&p));
    EXPECT_EQ(gHalftoneIndex, 0u);
    p.HTPatternNo = 5;
    ASSERT_TRUE(r.driver->SetScanParameter(&p));
    EXPECT_EQ(gHalftoneIndex, 4u);
    EXPECT_TRUE(r.driver->converts());
}

struct RejectCase {
    const char* name;
    void (*edit)(SCANPARAMETER&);
    long code;
};

// Each edit spoils a grey request in one respect, so the error can be put down to that. Five
// lineart pixels fill no whole byte (5 / 8 = 0). In the last case the width grows with the
// resolution: 60000 pixels at 1 dpi would be 9,000,000 at 150.
const RejectCase kRejects[] = {
    {"lineart with 8 bits", [](SCANPARAMETER& p) { p.ScanMode = 0; }, 2005},
    {"grey with 24 bits", [](SCANPARAMETER& p) { p.BitsPerPixel = 24; }, 2005},
    {"unknown mode", [](SCANPARAMETER& p) { p.ScanMode = 3; }, 2005},
    {"unknown filter", [](SCANPARAMETER& p) { p.ColorFilter = 7; }, 2005},
    {"unknown method", [](SCANPARAMETER& p) { p.ScanMethod = 2; }, 2005},
    {"no pixels", [](SCANPARAMETER& p) { p.PixelNum = 0; }, 2005},
    {"no lines", [](SCANPARAMETER& p) { p.LineNum = 0; }, 2005},
    {"no X resolution", [](SCANPARAMETER& p) { p.XRes = 0; }, 2005},
    {"lineart narrower than a byte", [](SCANPARAMETER& p) { p.ScanMode = 0; p.BitsPerPixel = 1; p.PixelNum = 5; }, 2005},
    {"line beyond the buffer", [](SCANPARAMETER& p) { p.XRes = 1; p.PixelNum = 60000; }, 2005},
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class Rejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(Rejects, WithParameterError) {
    // A new driver for each case, so the error read below can't be left over from an earlier one.
    Rig r;
    SCANPARAMETER p = grey(0, 300, 100, 100);
    GetParam().edit(p);
    EXPECT_FALSE(r.driver->SetScanParameter(&p));
    EXPECT_EQ(r.lastError(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rejects, ::testing::ValuesIn(kRejects));

// The device answers the light query with 0 for off and 2 for warming up. Both refuse the scan
// with 2009, but command 0x26, which switches the light on, is expected in the first case alone: a
// lamp already warming must not be sent it again.
TEST(ScanParameter, LightOffIsSwitchedOnAndReportedAsWarmingUp) {
    Rig off({}, 0);
    SCANPARAMETER p = grey(0, 300, 100, 100);
    EXPECT_FALSE(off.driver->SetScanParameter(&p));
    EXPECT_EQ(off.lastError(), 2009);
    EXPECT_EQ(off.dev.received[0x26], 1);
    Rig warming({}, 2);
    EXPECT_FALSE(warming.driver->SetScanParameter(&p));
    EXPECT_EQ(warming.lastError(), 2009);
    EXPECT_EQ(warming.dev.received[0x26], 0);
}

}  // namespace
