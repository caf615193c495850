/*
 * Turns the sheet width, in 1/300 inch, into pixel bounds at the window's resolution.
 */
#include "sheet_placement.h"

#include <algorithm>

#include "device_information.h"

namespace emu::mfp {

SheetPlacement PlacementFor(const ScanWindow& window, uint32_t sheetWidth) {
    if (!window.isFeeder()) return SheetPlacement{};
    // The cap keeps the subtraction below from wrapping for an over-wide sheet.
    const uint32_t width = std::min<uint32_t>(sheetWidth, kAdfWidth);
    const uint64_t left = (kAdfWidth - width) / 2u;
    SheetPlacement p;
    p.left = left * window.xRes / 300;
    p.right = (left + width) * window.xRes / 300;
    p.paper = kFeederPaper;
    p.backing = kFeederBacking;
    return p;
}

}  // namespace emu::mfp
