// Where a sheet lies across the scan area and what it is made of: the
// flatbed's document fills the glass; the feeder centres its sheet of cream
// paper on its white backing. The host takes the feeder's backing for white
// (the device's ability record names no other colour), so the paper
// differs from it and the sheet's edges show.
#ifndef KS_EMU_MFP_SHEET_PLACEMENT_H
#define KS_EMU_MFP_SHEET_PLACEMENT_H

#include <cstdint>

#include "mfp_scan_window.h"
#include "mfp_test_page.h"

namespace emu::mfp {

constexpr Rgb kFeederPaper{0xF0, 0xE0, 0xC0};
constexpr Rgb kFeederBacking{0xFF, 0xFF, 0xFF};
constexpr uint32_t kDefaultSheetWidth = 2480;  // 1/300 inch (A4)

// Pixels of a line outside [left, right) (counted from the left of the
// area, in window pixels) show the backing behind the sheet.
struct SheetPlacement {
    uint64_t left = 0;
    uint64_t right = UINT64_MAX;
    Rgb paper{255, 255, 255};
    Rgb backing{255, 255, 255};
};

// The placement for a window: the feeder's for a feeder window, with a
// sheet `sheetWidth` 1/300 inch wide, else the flatbed's.
SheetPlacement PlacementFor(const ScanWindow& window, uint32_t sheetWidth = kDefaultSheetWidth);

}  // namespace emu::mfp

#endif
