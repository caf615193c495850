// Generated sheets that show the image library's clean-up and detection
// features: speckle noise of a density, a form ruled in a colour and
// written on in dark ink, a tinted and noisy paper, punch holes along the
// left edge (the backing shows through them) and patch-code separator
// sheets in a batch. Everything is drawn from fixed sequences, so every run
// gives the same pixels.
#ifndef KS_SIM_FEATURE_SHEET_H
#define KS_SIM_FEATURE_SHEET_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "pages/page_source.h"
#include "pages/test_page.h"

namespace emu::zod {

struct SheetFeatures {
    unsigned speckles = 0;              // specks per square inch; 0 none
    bool form = false;                  // a ruled form in formColour, written on in dark ink
    uint8_t formColour[3] = {0, 0, 0};
    bool tinted = false;                // the paper is backgroundColour ...
    uint8_t backgroundColour[3] = {255, 255, 255};
    unsigned noise = 0;                 // ... with noise of up to this many levels either way
    unsigned punchHoles = 0;            // 0, 2 or 3 holes along the left edge
    std::map<unsigned, int> patches;    // sheet number (from 1) -> patch type 1..6 on its front

    bool content() const { return speckles || form || tinted || punchHoles; }
    bool any() const { return content() || !patches.empty(); }
};

// What the parts of a feature sheet are, for a test that measures them.
// TextDot: the dots of the i's and the full stops, a share of Text.
enum class SheetPart { Text, TextDot, Speckle, FormLine, FormFill, Ink, Hole, PatchBar };

class FeatureSheet : public PageSource {
public:
    // Sheets without a patch and without content features come from `base`.
    FeatureSheet(const SheetFeatures& features, uint32_t width, uint32_t length, uint32_t paperColour,
                 std::unique_ptr<PageSource> base);

    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

    // The rectangles of one part on a side (1/300 inch; holes are drawn
    // as stacks of one-unit rows). Empty for a side the base draws.
    std::vector<Rect> part(unsigned sheet, int side, SheetPart which) const;

    // Patch geometry (1/300 inch): narrow bars and spaces, wide bars, bar length.
    static constexpr uint32_t kNarrow = 24, kWide = 60, kPatchLength = 750;
    // Punch holes: diameter and distance of the centres from the left edge.
    static constexpr uint32_t kHoleDiameter = 72, kHoleInset = 140;

private:
    bool patchSide(unsigned sheet, int side) const;
    bool ownSide(unsigned sheet, int side) const;

    SheetFeatures features_;
    uint32_t width_, length_;
    uint8_t paper_[3];
    std::unique_ptr<PageSource> base_;
};

// The patch type's bars in reading order (left to right), 1 wide, 0 narrow:
// types 1 to 6 are Patch 1, 2, 3, 4, T and 6.
const uint8_t* patchBars(int type);

}  // namespace emu::zod

#endif
