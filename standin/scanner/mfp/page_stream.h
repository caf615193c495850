// The image data of one Scan command, line by line in the window's image
// mode: one side, or for interlaced duplex a front line, then a rear line,
// and so on. Lines are made when the host asks for them.
#ifndef KS_EMU_MFP_PAGE_STREAM_H
#define KS_EMU_MFP_PAGE_STREAM_H

#include <cstdint>
#include <vector>

#include "gamma_tables.h"
#include "mfp_scan_window.h"
#include "mfp_test_page.h"
#include "sheet_placement.h"

namespace emu::mfp {

class PageStream {
public:
    // `linesPerSide` may be below the window's length: the sheet was shorter.
    PageStream(const ScanWindow& window, const GammaTables& gamma, unsigned sheet, uint64_t linesPerSide,
               const SheetPlacement& placement = SheetPlacement{});

    uint64_t totalBytes() const { return total_; }
    uint64_t position() const { return position_; }
    bool finished() const { return position_ == total_; }
    bool endsEarly() const { return linesPerSide_ < window_.length; }
    // The next bytes, at most `count`.
    std::vector<uint8_t> take(uint64_t count);

    // One line of one side, as the device sends it.
    std::vector<uint8_t> makeLine(unsigned side, uint64_t y) const;

private:
    uint8_t greySample(const Rgb& c) const;

    ScanWindow window_;
    GammaTables gamma_;
    TestPage front_;
    TestPage back_;
    uint64_t linesPerSide_;
    SheetPlacement placement_;
    uint64_t bytesPerLine_;
    uint64_t total_;
    uint64_t position_ = 0;
    uint64_t cachedLine_ = UINT64_MAX;
    std::vector<uint8_t> cache_;
};

}  // namespace emu::mfp

#endif
