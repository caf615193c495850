// A generated test page: paper of a known colour with registration marks in
// the corners, rows of text-like strokes, a red/green/blue patch row and the
// sheet number and side ("F" front, "b" rear) in seven-segment figures.
// Sheets smaller than a postcard have no room for that layout and carry only
// the figures, shrunk to fit and centred, so that their sheets still differ.
#ifndef KS_SIM_TEST_PAGE_H
#define KS_SIM_TEST_PAGE_H

#include <cstdint>
#include <vector>

#include "pages/page_source.h"

namespace emu::zod {

struct Rect {
    uint32_t x0, y0, x1, y1;  // 1/300 inch, half-open
    uint8_t rgb[3];
};

class TestPage : public PageSource {
public:
    TestPage(uint32_t width, uint32_t length, uint32_t paperColour, bool printedRear);

    uint32_t sheetWidth() const override { return width_; }
    uint32_t sheetLength() const override { return length_; }
    void render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const override;

    // The marks of one side, in page coordinates (exposed for tests).
    std::vector<Rect> marks(unsigned sheet, int side) const;
    const uint8_t* paper() const { return paper_; }

    // Where the red, green and blue patches lie (1/300 inch): x of the red
    // patch's left edge, patch size and y of their top edge.
    static constexpr uint32_t kPatchX = 150, kPatchSize = 90, kPatchGap = 30;
    uint32_t patchY() const { return length_ - 300; }

    // Where the figures of the sheet number and side go (1/300 inch): the
    // top-left corner of the first figure, a figure's width and height, a
    // segment's thickness and the distance from one figure to the next.
    struct FigureLayout {
        uint32_t x, y, width, height, stroke, pitch;
    };
    FigureLayout figureLayout(unsigned sheet, int side) const;
    bool small() const { return width_ < 800 || length_ < 1200; }

private:
    void addDigits(std::vector<Rect>& out, unsigned sheet, int side) const;
    void addStrokes(std::vector<Rect>& out, unsigned sheet, int side) const;

    uint32_t width_, length_;
    uint8_t paper_[3];
    bool printedRear_;
};

// Fills a request's raster: the sheet area with paper, the rest with the
// outside colour, then each rectangle. Shared by the page sources.
void rasterise(const RenderRequest& request, uint32_t sheetWidth, uint32_t sheetLength, const uint8_t paper[3],
               const std::vector<Rect>& rects, uint8_t* rgb);

}  // namespace emu::zod

#endif
