// Long sheets on the emulated ZOD50: how long a window may be with and
// without long paper, where a long page ends, the jam of a sheet longer than
// the feeder may take, and the same device stated in another base
// resolution.
#include <gtest/gtest.h>

#include "inprocess_fixture.h"
#include "zod50/inquiry_profile.h"

using namespace simtest;
using emu::zod::Zod50Options;

namespace {

constexpr uint32_t kChunk = 65536;
constexpr uint8_t kLongPaper = 0x04 | 0x10;
// The built-in table: 23600 lines at 200 dpi (35400/300 inch), 30000 at
// 300 dpi (30000/300 inch), 24000 at 600 dpi (12000/300 inch); 60 units of
// overscan at head and tail together.
constexpr uint32_t kOverscan = 60;

TEST(SimLongSheet, WindowLengthIsBoundedByTheLongPageTableAndItsOverscan) {
    struct Case {
        uint16_t res;
        uint8_t byte63;
        uint32_t length;
        bool accepted;
    } cases[] = {
        {200, 0x04, 4200 + kOverscan, true},        {200, 0x04, 4200 + kOverscan + 1, false},
        {200, kLongPaper, 35400 + kOverscan, true},  {200, kLongPaper, 35400 + kOverscan + 1, false},
        {150, kLongPaper, 35400 + kOverscan, true},  // the 200-dpi entry is the first at or above
        {300, kLongPaper, 30000 + kOverscan, true},  {300, kLongPaper, 30000 + kOverscan + 1, false},
        {600, kLongPaper, 12000 + kOverscan, true},  {600, kLongPaper, 12000 + kOverscan + 1, false},
        {600, kLongPaper, 4200, true},               // never shorter than the feeder's own area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.res) + " dpi, byte 63 " + std::to_string(c.byte63) + ", length " +
                     std::to_string(c.length));
        InProcessScanner s;
        WindowSpec w;
        w.res = c.res;
        w.imageType = 0x10;
        w.length = c.length;
        w.byte63 = c.byte63;
        EXPECT_EQ(s.host.setWindow(w).good(), c.accepted);
        EXPECT_EQ(s.device->violations().empty(), c.accepted);
    }
}

// One page of a sheet with the long-paper window: reserve, reads, release.
Page scanLong(uint32_t sheetLength, uint8_t format, uint8_t byte63, uint32_t windowLength) {
    Zod50Options o;
    o.sheets = 1;
    o.sheetWidth = 2400;
    o.sheetLength = sheetLength;
    InProcessScanner s(o);
    WindowSpec w;
    w.width = 2400;
    w.length = windowLength;
    w.res = 100;
    w.imageType = 0x10;
    w.format = format;
    w.subFormat = format ? 4 : 0;
    w.byte63 = byte63;
    s.startJob(w);
    EXPECT_TRUE(s.host.reserve(0).good());
    Page page;
    s.host.readPage(kChunk, &page);
    s.host.release(0);
    EXPECT_TRUE(s.device->violations().empty());
    return page;
}

// With long paper the window's length is only the longest the page may be:
// the sheet's end ends the page, also for a JPEG request of fixed length.
TEST(SimLongSheet, LongPageEndsAtTheSheetsEnd) {
    for (uint8_t format : {0, 3, 4}) {
        SCOPED_TRACE(int(format));
        const Page page = scanLong(6000, format, kLongPaper, 35400);
        EXPECT_EQ(page.endAscq, 0x8004);
        EXPECT_EQ(page.end.height, 2000u);
        if (format == 0) EXPECT_EQ(page.bytes.size(), size_t(2000) * 800);
    }
    // Without long paper a JPEG of fixed length keeps the window's length.
    const Page fixed = scanLong(3000, 4, 0x04, 4200);
    EXPECT_EQ(fixed.endAscq, 0x8004);
    EXPECT_EQ(fixed.end.height, 1400u);
}

// A sheet longer than the feeder may take (its area, or the long-page
// length with long paper) never ends its page: the read that would end it
// reports a paper jam, whatever window the host set.
TEST(SimLongSheet, SheetLongerThanTheFeederMayTakeJams) {
    struct Case {
        uint32_t sheet;
        uint8_t byte63;
        uint32_t window;
        uint16_t ascq;
    } cases[] = {
        {4200, 0x04, 4200, 0x8004},   {4201, 0x04, 4200, 0x8001},      {9000, 0x04, 1500, 0x8001},
        {35400, kLongPaper, 35400, 0x8004}, {35401, kLongPaper, 35400, 0x8001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sheet " + std::to_string(c.sheet) + ", window " + std::to_string(c.window));
        for (uint8_t format : {0, 3}) {
            const Page page = scanLong(c.sheet, format, c.byte63, c.window);
            EXPECT_EQ(page.endAscq, c.ascq) << int(format);
        }
    }
}

// base_res=600 states the same feeder in 1/600 inch: areas, minimum sizes
// and overscan double, the long-page table (pixels at a resolution) stays;
// windows in 1/300 inch are bounded by the same inches.
TEST(SimBaseResolution, AreasAreRestatedAndWindowsKeepTheirInches) {
    const auto base = emu::zod::InquiryProfile::builtinZod50();
    auto doubled = emu::zod::InquiryProfile::builtinZod50();
    doubled.setBaseResolution(600);
    EXPECT_EQ(doubled.baseResolution(), 600);
    EXPECT_EQ(doubled.feederMaxWidth(), 2 * base.feederMaxWidth());
    EXPECT_EQ(doubled.feederMaxLength(), 2 * base.feederMaxLength());
    EXPECT_EQ(doubled.flatbedMaxLength(), 2 * base.flatbedMaxLength());
    EXPECT_EQ(doubled.feederOverscan(true), 2 * base.feederOverscan(true));
    EXPECT_EQ(doubled.bytes()[80] & 0xC0, base.bytes()[80] & 0xC0) << "the overscan mode bits stay";
    EXPECT_EQ(doubled.longestPage(200), base.longestPage(200));
    for (size_t at : {36, 38, 40, 42})
        EXPECT_EQ(doubled.bytes()[at] * 256 + doubled.bytes()[at + 1],
                  2 * (base.bytes()[at] * 256 + base.bytes()[at + 1]));

    Zod50Options o;
    o.baseResolution = 600;
    for (const auto& [length, accepted] : {std::pair{4200 + kOverscan, true}, std::pair{4200 + kOverscan + 1, false}}) {
        InProcessScanner s(o);
        WindowSpec w;
        w.length = length;
        EXPECT_EQ(s.host.setWindow(w).good(), accepted) << length;
    }
}

}  // namespace
