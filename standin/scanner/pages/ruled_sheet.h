// A sheet with ruled lines drawn through its writing, as on a form that
// was filled in before it was scanned: a horizontal rule through every
// line of text the sheet below carries (through its small letters, a
// little above their middle in one line and a little below it in the
// next) and two upright rules through the text block. The sheet below is
// any generated page, usually the text page; the rules are found from its
// own raster, so they cross letters.
#ifndef KS_SIM_RULED_SHEET_H
#define KS_SIM_RULED_SHEET_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "pages/page_source.h"
#include "pages/test_page.h"

namespace emu::zod {

class RuledSheet : public PageSource {
public:
    RuledSheet(std::unique_ptr<PageSource> base, const uint8_t colour[3]);
    uint32_t sheetWidth() const override { return base_->sheetWidth(); }
    uint32_t sheetLength() const override { return base_->sheetLength(); }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

    // The rules of a side (1/300 inch); none on a side without text.
    std::vector<Rect> rules(unsigned sheet, int side) const;

    static constexpr uint32_t kThickness = 4;  // 1/300 inch: a third of a millimetre

private:
    std::vector<Rect> findRules(unsigned sheet, int side) const;

    std::unique_ptr<PageSource> base_;
    uint8_t colour_[3];
    mutable std::mutex mutex_;
    mutable std::map<std::pair<unsigned, int>, std::vector<Rect>> rules_;
};

}  // namespace emu::zod

#endif
