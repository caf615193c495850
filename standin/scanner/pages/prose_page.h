// Generated pages of real text, for what needs words to see (the image
// library's orientation detection, book-scan correction): paragraphs of
// common English words set in Leptonica's built-in bitmap fonts on paper
// of a given colour, filling about the upper half of the page, and a book spread whose lines curve down toward the
// spine with the shadow of the gutter, as a book pressed on the glass
// shows them.
#ifndef KS_SIM_PROSE_PAGE_H
#define KS_SIM_PROSE_PAGE_H

#include <cstdint>

#include "pages/page_source.h"

namespace emu::zod {

class ProsePage : public PageSource {
public:
    ProsePage(uint32_t width, uint32_t length, uint32_t paperColour);
    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;
    // Type size of a sheet: 8, 10 or 12 by the sheet's number.
    static int fontSize(unsigned sheet) { return 8 + 2 * int(sheet % 3); }

private:
    uint32_t width_, length_;
    uint8_t paper_[3];
};

class BookSpread : public PageSource {
public:
    BookSpread(uint32_t width, uint32_t length, uint32_t paperColour);
    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;
    // How far a line is pulled down at a distance (1/300 inch) from the
    // spine: a fifth of an inch at the spine, nothing beyond 1.7 inches.
    static double sag(double fromSpine);

private:
    uint32_t width_, length_;
    uint8_t paper_[3];
};

}  // namespace emu::zod

#endif
