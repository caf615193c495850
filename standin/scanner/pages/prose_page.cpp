/*
 * Draws pages of English text, either flat or as an open book whose lines sag towards the spine.
 * Both kinds first set text with Leptonica into a grey raster of the whole sheet at 300 dpi, and
 * sample then maps the request onto it and tints it with the paper colour. BookSpread bends and
 * shades the raster between these two steps. The raster is built anew in every render call,
 * however small the requested area.
 */
#include "pages/prose_page.h"

#include "pages/english_words.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace emu::zod {
namespace {

// Grey levels of text set into a block, 255 paper, 0 ink; one byte a pixel.
std::vector<uint8_t> setText(uint32_t width, uint32_t length, int fontSize, unsigned seed, uint32_t x0, uint32_t y0,
                             uint32_t textWidth) {
    // Starts as bare paper, which is also what the caller gets if Leptonica cannot create the
    // image or the font.
    std::vector<uint8_t> grey(size_t(width) * length, 255);
    PIX* pix = pixCreate(int(width), int(length), 8);
    L_BMF* font = bmfCreate(nullptr, fontSize);
    if (pix && font) {
        // pixCreate clears the image to 0, which is ink here, so the paper has to be painted
        // first.
        pixSetAllArbitrary(pix, 255);
        // The amount of text follows the area: a text width of 2126 on a length of 3300 gives 501
        // + 20 = 521 words.
        l_int32 overflow = 0;
        // Text for about the upper half of the block's page: a page that is
        // not the same upside down.
        pixSetTextblock(pix, font, englishWords(seed, size_t(textWidth) * length / 14000 + 20).c_str(), 0, int(x0), int(y0),
                        int(textWidth), 0, &overflow);
        // Leptonica packs pixels into 32-bit words, wpl of them to a line; GET_DATA_BYTE hides the
        // machine's byte order, which a plain byte pointer would not.
        const l_uint32* data = pixGetData(pix);
        const l_int32 wpl = pixGetWpl(pix);
        for (uint32_t y = 0; y < length; ++y)
            for (uint32_t x = 0; x < width; ++x) grey[size_t(y) * width + x] = uint8_t(GET_DATA_BYTE(data + y * wpl, x));
    }
    bmfDestroy(&font);
    pixDestroy(&pix);
    return grey;
}

// The request's raster from grey levels at 300 dpi: ink darkens the paper.
void sample(const std::vector<uint8_t>& grey, uint32_t width, uint32_t length, const uint8_t paper[3],
            const RenderRequest& q, uint8_t* rgb) {
    for (uint32_t j = 0; j < q.lines; ++j)
        for (uint32_t i = 0; i < q.pixels; ++i) {
            uint8_t* o = rgb + (size_t(j) * q.pixels + i) * 3;
            // Positions are in 1/300 inch, the same as raster pixels. At 150 dpi pixel 7 reads
            // column 14; at 600 dpi two neighbours share a column.
            const uint64_t x = q.left + uint64_t(i) * 300 / q.xRes, y = q.top + uint64_t(j) * 300 / q.yRes;
            if (x >= width || y >= length) {
                std::memcpy(o, q.outside, 3);
                continue;
            }
            const unsigned g = grey[size_t(y) * width + x];
            // Level 255 leaves the paper colour and 0 gives black; paper 240 under level 128
            // becomes 120.
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(paper[c] * g / 255);
        }
}

void setPaper(uint32_t colour, uint8_t paper[3]) {
    paper[0] = uint8_t(colour >> 16), paper[1] = uint8_t(colour >> 8), paper[2] = uint8_t(colour);
}

}  // namespace

ProsePage::ProsePage(uint32_t width, uint32_t length, uint32_t paperColour) : width_(width), length_(length) {
    setPaper(paperColour, paper_);
}

void ProsePage::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    const uint32_t margin = std::max(10u, width_ / 12);
    const std::vector<uint8_t> grey =
        setText(width_, length_, fontSize(sheet), sheet * 2 + unsigned(side), margin, margin, width_ - 2 * margin);
    sample(grey, width_, length_, paper_, q, rgb);
}

BookSpread::BookSpread(uint32_t width, uint32_t length, uint32_t paperColour) : width_(width), length_(length) {
    setPaper(paperColour, paper_);
}

double BookSpread::sag(double fromSpine) {
    // The drop is 60 at the spine, 15 at a distance of 250 and 0 from 500 on. The square makes the
    // curve level out where it meets the flat part.
    constexpr double kDepth = 60, kReach = 500;
    const double d = std::fabs(fromSpine);
    if (d >= kReach) return 0;
    const double t = 1 - d / kReach;
    return kDepth * t * t;
}

void BookSpread::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    // Two pages of text, flat, then every column pulled down by the sag
    // and darkened by the gutter's shadow near the spine.
    const uint32_t half = width_ / 2, margin = std::max(10u, half / 10);
    // On a sheet 2550 wide, half is 1275, the margin 127 and the text 1021 wide.
    std::vector<uint8_t> flat = setText(width_, length_, 10, sheet * 2 + unsigned(side), margin, margin,
                                        half - 2 * margin);
    // The right page is set in a raster of its own with another seed; only its columns from the
    // spine on are copied over.
    const std::vector<uint8_t> right = setText(width_, length_, 10, sheet * 2 + unsigned(side) + 100,
                                               half + margin, margin, half - 2 * margin);
    for (uint32_t y = 0; y < length_; ++y)
        for (uint32_t x = half; x < width_; ++x) flat[size_t(y) * width_ + x] = right[size_t(y) * width_ + x];
    std::vector<uint8_t> curved(flat.size(), 255);
    for (uint32_t x = 0; x < width_; ++x) {
        const double fromSpine = double(x) - half;
        const double s = sag(fromSpine);
        // Brightness is 0.65 at the spine and about 0.87 at 60 columns from it.
        const double shadow = 1 - 0.35 * std::exp(-std::fabs(fromSpine) / 60);
        for (uint32_t y = 0; y < length_; ++y) {
            // Works backwards from the output row, so each one gets a value and no gaps open up:
            // where the sag is 60, row 100 shows flat row 40.
            const double sy = y - s;
            uint8_t g = 255;
            if (sy >= 0) {
                const uint32_t y0 = uint32_t(sy);
                // The sag is seldom a whole number, so two rows are blended: for 85.4 it is 0.6 of
                // row 85 and 0.4 of row 86. A row past the end counts as paper.
                const double f = sy - y0;
                const uint8_t a = flat[size_t(y0) * width_ + x];
                const uint8_t b = y0 + 1 < length_ ? flat[size_t(y0 + 1) * width_ + x] : 255;
                g = uint8_t(std::lround(a * (1 - f) + b * f));
            }
            // The shadow falls on bare paper as well: 255 at the spine becomes 166.
            curved[size_t(y) * width_ + x] = uint8_t(std::lround(g * shadow));
        }
    }
    sample(curved, width_, length_, paper_, q, rgb);
}

}  // namespace emu::zod
