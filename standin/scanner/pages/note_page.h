// A sheet that is nearly blank: a line of a few common English words near
// the top of its front, in Leptonica's bitmap font of type size 10, and a
// blank rear. The least a page can carry and still not be blank, for
// blank-page detection; with a stamp of one colour under the words, the
// least that makes it a colour page, for colour detection.
#ifndef KS_SIM_NOTE_PAGE_H
#define KS_SIM_NOTE_PAGE_H

#include <cstdint>

#include "pages/page_source.h"

namespace emu::zod {

class NotePage : public PageSource {
public:
    // stamp: 0xRRGGBB, or -1 for none.
    NotePage(uint32_t width, uint32_t length, uint32_t paperColour, int32_t stamp = -1);
    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;
    // Words on every front; the line starts this far (1/300 inch) from the
    // sheet's left and top edges.
    static constexpr unsigned kWords = 4;
    static constexpr uint32_t kInset = 450;
    // The stamp: its size and its top edge (1/300 inch); it starts at kInset.
    static constexpr uint32_t kStampWidth = 450, kStampLength = 300, kStampTop = 600;

private:
    uint32_t width_, length_;
    uint8_t paper_[3];
    bool stamped_;
    uint8_t stamp_[3];
};

}  // namespace emu::zod

#endif
