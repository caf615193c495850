// A page whose paper darkens across the sheet, as under an uneven lamp or
// on a yellowed, folded document: the page below (usually the text page,
// whose fine print fills the upper half) from its full brightness at the
// left edge to a given level at the right edge, with two solid blocks in
// the lower half, a red one on the bright side and a dark grey one on the
// dark side, printed as wide areas of one colour are (titles, bars).
#ifndef KS_SIM_GRADED_SHEET_H
#define KS_SIM_GRADED_SHEET_H

#include <cstdint>
#include <memory>
#include <vector>

#include "pages/page_source.h"
#include "pages/test_page.h"

namespace emu::zod {

class GradedSheet : public PageSource {
public:
    GradedSheet(std::unique_ptr<PageSource> base, uint8_t darkest);
    uint32_t sheetWidth() const override { return base_->sheetWidth(); }
    uint32_t sheetLength() const override { return base_->sheetLength(); }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

    // The solid blocks (1/300 inch), before the paper's darkening.
    static std::vector<Rect> blocks(uint32_t width, uint32_t length);

private:
    std::unique_ptr<PageSource> base_;
    uint8_t darkest_;
};

}  // namespace emu::zod

#endif
