/*
 * Draws a synthetic page as a list of coloured rectangles and rasterises it for a requested window
 * and resolution. marks builds the list in 1/300 inch from the sheet number and side:
 * seven-segment figures, and on sheets that are not small also corner crosses, rows of word-like
 * bars and three colour patches. render passes that list to rasterise, which lays down paper and
 * surroundings first and then the rectangles in list order. Nothing is kept between calls, so
 * separate requests for parts of one side fit together.
 */
#include "pages/test_page.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace emu::zod {
namespace {

constexpr uint8_t kInk[3] = {40, 40, 40};
constexpr uint8_t kBlueInk[3] = {30, 60, 160};
constexpr uint8_t kRed[3] = {200, 30, 30};

// Seven segments a-g of the figures and of the side letters.
uint8_t segmentsOf(char c) {
    static const uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    if (c == 'F') return 0x71;
    if (c == 'b') return 0x7C;
    return 0;
}

// Sheet 12 gives "12F" on the front and "12b" on the rear.
std::string figuresOf(unsigned sheet, int side) { return std::to_string(sheet) + (side == 0 ? "F" : "b"); }

// The figures of the full layout; a small sheet scales them down.
constexpr uint32_t kFigureWidth = 110, kFigureHeight = 200, kFigureStroke = 24, kFigurePitch = 150, kFigureTop = 150;

Rect rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t rgb[3]) {
    return Rect{x0, y0, x1, y1, {rgb[0], rgb[1], rgb[2]}};
}

// Page coordinate (1/300 inch) to pixel index at a resolution, clamped.
uint32_t toPixel(int64_t coordinate, uint32_t origin, uint16_t res, uint32_t limit) {
    // Signed 64-bit arithmetic lets a coordinate before the origin go negative and clamp to 0
    // instead of wrapping. At 200 dpi and origin 0, coordinate 150 becomes pixel 100. Rectangles
    // that share an edge get the same pixel for it, so they meet without gap or overlap.
    int64_t p = (coordinate - int64_t(origin)) * res / 300;
    return uint32_t(std::clamp<int64_t>(p, 0, limit));
}

void fillSpan(uint8_t* line, uint32_t from, uint32_t to, const uint8_t rgb[3]) {
    for (uint32_t x = from; x < to; ++x) std::memcpy(line + size_t(x) * 3, rgb, 3);
}

}  // namespace

TestPage::TestPage(uint32_t width, uint32_t length, uint32_t paperColour, bool printedRear)
    : width_(width), length_(length), printedRear_(printedRear) {
    paper_[0] = uint8_t(paperColour >> 16);
    paper_[1] = uint8_t(paperColour >> 8);
    paper_[2] = uint8_t(paperColour);
}

TestPage::FigureLayout TestPage::figureLayout(unsigned sheet, int side) const {
    const uint32_t count = uint32_t(figuresOf(sheet, side).size());
    // Centred across the sheet: "12F" on a width of 2550 starts at 1275 - 3 * 150 / 2 = 1050.
    if (!small())
        return {width_ / 2 - count * kFigurePitch / 2, kFigureTop, kFigureWidth, kFigureHeight, kFigureStroke,
                kFigurePitch};
    // The figures take at most four fifths of the sheet either way, keep their
    // proportions, and are never larger than on a full-size sheet.
    uint32_t pitch = std::min({kFigurePitch, width_ * 4 / 5 / count, length_ * 4 / 5 * kFigurePitch / kFigureHeight});
    // The last limit above is the pitch at which the figures' height reaches four fifths of the
    // length. For "1F" on 300 by 300 the limits are 150, 120 and 180, so the pitch is 120, the
    // width 88, the height 160 and the stroke 19. The lower bounds here and below keep a tiny
    // sheet from getting bars of zero size.
    pitch = std::max(pitch, 1u);
    FigureLayout f;
    f.pitch = pitch;
    f.width = std::max(pitch * kFigureWidth / kFigurePitch, 1u);
    f.height = std::max(pitch * kFigureHeight / kFigurePitch, 2u);
    f.stroke = std::max(pitch * kFigureStroke / kFigurePitch, 1u);
    // The inner minimum keeps the unsigned subtraction from wrapping when the figures, held at
    // their lower bounds, come out wider than the sheet; the next line does the same for the
    // height.
    f.x = (width_ - std::min(width_, count * pitch)) / 2;
    f.y = (length_ - std::min(length_, f.height)) / 2;
    return f;
}

void TestPage::addDigits(std::vector<Rect>& out, unsigned sheet, int side) const {
    const FigureLayout f = figureLayout(sheet, side);
    const uint32_t w = f.width, h = f.height, s = f.stroke, y = f.y;
    uint32_t x = f.x;
    for (char c : figuresOf(sheet, side)) {
        // Bits 0 to 6 stand for segments a to g. The upright bars meet at half height, and bars
        // overlap at the corners, which does no harm as they share one colour.
        uint8_t seg = segmentsOf(c);
        if (seg & 0x01) out.push_back(rect(x, y, x + w, y + s, kRed));                            // a
        if (seg & 0x02) out.push_back(rect(x + w - s, y, x + w, y + h / 2, kRed));                // b
        if (seg & 0x04) out.push_back(rect(x + w - s, y + h / 2, x + w, y + h, kRed));            // c
        if (seg & 0x08) out.push_back(rect(x, y + h - s, x + w, y + h, kRed));                    // d
        if (seg & 0x10) out.push_back(rect(x, y + h / 2, x + s, y + h, kRed));                    // e
        if (seg & 0x20) out.push_back(rect(x, y, x + s, y + h / 2, kRed));                        // f
        if (seg & 0x40) out.push_back(rect(x, y + h / 2 - s / 2, x + w, y + h / 2 + s / 2, kRed)); // g
        x += f.pitch;
    }
}

void TestPage::addStrokes(std::vector<Rect>& out, unsigned sheet, int side) const {
    // A fixed pseudo-random sequence per side, so every run prints the same page.
    uint32_t seed = sheet * 2654435761u + uint32_t(side) * 40503u + 1;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    int row = 0;
    // Rows start below the figures, which end at 350, and leave the last 450 units free. A length
    // of 3300 gives 40 rows, the last at 2790.
    for (uint32_t y = 450; y + 24 + 450 < length_; y += 60, ++row) {
        const uint8_t* ink = row % 3 == 2 ? kBlueInk : kInk;
        uint32_t x = 300;
        // Needs a sheet wider than 300, as the subtraction is unsigned; marks comes here just for
        // sheets that are not small. The test also leaves room for the shortest word, so a bar cut
        // at the right margin is still at least 20 wide.
        while (x + 20 < width_ - 300) {
            uint32_t word = 20 + next() % 100;
            uint32_t end = std::min(x + word, width_ - 300);
            out.push_back(rect(x, y, end, y + 24, ink));
            x = end + 20 + next() % 20;
        }
    }
}

std::vector<Rect> TestPage::marks(unsigned sheet, int side) const {
    std::vector<Rect> out;
    // An unprinted rear has no marks and renders as plain paper.
    if (side == 1 && !printedRear_) return out;
    // Sheets smaller than a postcard have no room for the rest of the layout.
    if (small()) {
        addDigits(out, sheet, side);
        return out;
    }
    // Registration crosses 75 units in from each corner.
    const uint32_t arm = 45, half = 3, inset = 75;
    const uint32_t cx[2] = {inset, width_ - inset}, cy[2] = {inset, length_ - inset};
    for (uint32_t x : cx)
        for (uint32_t y : cy) {
            // The arms reach from 30 to 120 units off the edges, so x - arm and y - arm stay above
            // zero.
            out.push_back(rect(x - arm, y - half, x + arm, y + half, kInk));
            out.push_back(rect(x - half, y - arm, x + half, y + arm, kInk));
        }
    addDigits(out, sheet, side);
    addStrokes(out, sheet, side);
    static const uint8_t kPrimaries[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t x = kPatchX + i * (kPatchSize + kPatchGap);
        out.push_back(rect(x, patchY(), x + kPatchSize, patchY() + kPatchSize, kPrimaries[i]));
    }
    return out;
}

void TestPage::render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const {
    rasterise(request, width_, length_, paper_, marks(sheet, side), rgb);
}

void rasterise(const RenderRequest& r, uint32_t sheetWidth, uint32_t sheetLength, const uint8_t paper[3],
               const std::vector<Rect>& rects, uint8_t* rgb) {
    // An empty request has nothing to write, so rgb is not touched.
    if (r.pixels == 0 || r.lines == 0) return;
    const size_t lineBytes = size_t(r.pixels) * 3;
    uint32_t paperFrom = toPixel(0, r.left, r.xRes, r.pixels);
    uint32_t paperTo = toPixel(sheetWidth, r.left, r.xRes, r.pixels);
    // The number of request lines that show paper: for a length of 3300, a top of 3000 and 200 dpi
    // it is 300 * 200 / 300 = 200, or r.lines if that is less.
    uint32_t paperLines = toPixel(sheetLength, r.top, r.yRes, r.lines);
    // One template line for the sheet, one for beyond it; every line starts as a copy.
    std::vector<uint8_t> onSheet(lineBytes), offSheet(lineBytes);
    fillSpan(offSheet.data(), 0, r.pixels, r.outside);
    onSheet = offSheet;
    fillSpan(onSheet.data(), paperFrom, paperTo, paper);
    for (uint32_t y = 0; y < r.lines; ++y)
        std::memcpy(rgb + size_t(y) * lineBytes, y < paperLines ? onSheet.data() : offSheet.data(), lineBytes);
    for (const Rect& m : rects) {
        uint32_t x0 = toPixel(m.x0, r.left, r.xRes, r.pixels), x1 = toPixel(m.x1, r.left, r.xRes, r.pixels);
        // Rows are clamped to paperLines rather than r.lines, so a mark that runs past the foot of
        // the sheet is cut there. A mark wholly outside the window gets equal bounds and draws
        // nothing.
        uint32_t y0 = toPixel(m.y0, r.top, r.yRes, paperLines), y1 = toPixel(m.y1, r.top, r.yRes, paperLines);
        for (uint32_t y = y0; y < y1; ++y) fillSpan(rgb + size_t(y) * lineBytes, x0, x1, m.rgb);
    }
}

}  // namespace emu::zod
