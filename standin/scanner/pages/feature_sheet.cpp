/*
 * Turns a sheet's features into lists of rectangles in 1/300 inch and rasterises them into the
 * requested window. render() first decides whether the side is drawn here, comes from the base
 * source or is blank, then collects the marks through part(), the same call a test uses to measure
 * them. Nothing is cached: each list is computed again from seeds that depend on the sheet number,
 * so repeated calls agree. Noise comes last, because it recognises bare paper by its colour in the
 * finished pixels.
 */
#include "pages/feature_sheet.h"

#include <algorithm>
#include <cstring>

namespace emu::zod {
namespace {

constexpr uint8_t kInk[3] = {30, 30, 40};
constexpr uint8_t kBlack[3] = {0, 0, 0};

// Text: rows of words made of upright strokes, with an i (a dot above its
// stroke) and a full stop in every word; 1/300 inch.
constexpr uint32_t kMargin = 400, kRowPitch = 150, kStroke = 4, kStem = 30, kLetterPitch = 14;
constexpr uint32_t kDot = 3, kDotGap = 6;
// Specks stay this far from text, so that none is mistaken for an i's dot.
constexpr uint32_t kSpeckClearance = 40;
// The form: rules every kRuleRows text rows, light fill in every other band.
constexpr uint32_t kRuleThickness = 5;

Rect rectOf(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t rgb[3]) {
    return Rect{x0, y0, x1, y1, {rgb[0], rgb[1], rgb[2]}};
}

// Advances the caller's seed and returns 15 bits, 0 to 32767. Adding, dropping or reordering a
// call changes every later position on the sheet.
uint32_t nextRandom(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return (*seed >> 16) & 0x7FFF;
}

// The text of a sheet; its dots (of the i's and the full stops) also go to
// `dots` when asked.
std::vector<Rect> textOf(uint32_t width, uint32_t length, unsigned sheet, std::vector<Rect>* dots = nullptr) {
    std::vector<Rect> out;
    uint32_t seed = sheet * 2246822519u + 7;
    for (uint32_t y = kMargin; y + kStem + kMargin < length; y += kRowPitch) {
        // A word has 3 to 8 letters, so with its full stop it takes at most 8 * 14 + 3 = 115
        // units; the 200 kept free here means a word once begun ends before the right margin.
        for (uint32_t x = kMargin; x + 200 < width - kMargin;) {
            const uint32_t letters = 3 + nextRandom(&seed) % 6;
            const uint32_t i_at = nextRandom(&seed) % letters;
            for (uint32_t l = 0; l < letters; ++l, x += kLetterPitch) {
                out.push_back(rectOf(x, y, x + kStroke, y + kStem, kInk));
                if (l == i_at) {
                    out.push_back(rectOf(x, y - kDotGap - kDot, x + kDot, y - kDotGap, kInk));
                    if (dots) dots->push_back(out.back());
                }
            }
            // A full stop just after the word.
            out.push_back(rectOf(x, y + kStem - kDot, x + kDot, y + kStem, kInk));
            if (dots) dots->push_back(out.back());
            // x stands at the full stop's left edge, so the next word starts 40 to 69 units from
            // there.
            x += 40 + nextRandom(&seed) % 30;
        }
    }
    return out;
}

bool nearAny(const std::vector<Rect>& rects, uint32_t x, uint32_t y, uint32_t size, uint32_t clearance) {
    // Treats the speck as a square and compares it with each rectangle widened by the clearance on
    // all sides. The comparisons are strict: a gap of exactly `clearance` does not count as near.
    for (const Rect& r : rects)
        if (x + size + clearance > r.x0 && x < r.x1 + clearance && y + size + clearance > r.y0 &&
            y < r.y1 + clearance)
            return true;
    return false;
}

// Specks of one or two units, `density` a square inch, clear of the text.
std::vector<Rect> specksOf(uint32_t width, uint32_t length, unsigned sheet, unsigned density,
                           const std::vector<Rect>& text) {
    std::vector<Rect> out;
    // Computed in 64 bits, as density times area can pass 32 bits. Density 10 on 2550 by 3300
    // units (93.5 square inches) gives 935 attempts.
    const uint64_t count = uint64_t(density) * width * length / (300 * 300);
    uint32_t seed = sheet * 3266489917u + 11;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t size = 1 + nextRandom(&seed) % 2;
        // One 15-bit draw could not reach every position on a large sheet, so two are joined into
        // 30 bits. The result lies between 10 and width - 11.
        const uint32_t x = 10 + (nextRandom(&seed) << 15 | nextRandom(&seed)) % (width - 20);
        const uint32_t y = 10 + (nextRandom(&seed) << 15 | nextRandom(&seed)) % (length - 20);
        // A rejected position is not drawn again, so the count above is an upper bound on the
        // specks. The second test keeps specks 8 units apart, so that they do not merge into
        // larger marks.
        if (nearAny(text, x, y, size, kSpeckClearance) || nearAny(out, x, y, size, 8)) continue;
        out.push_back(rectOf(x, y, x + size, y + size, kBlack));
    }
    return out;
}

// The rules of the form: a rule under every second text row, and three
// upright rules, all in the form's colour.
std::vector<Rect> rulesOf(uint32_t width, uint32_t length, const uint8_t colour[3]) {
    std::vector<Rect> out;
    // The first rule lies at 400 + 150 - 40 = 510 and the next at 810. fillsOf() repeats this
    // start and inkOf() takes its strokes from these rectangles.
    for (uint32_t y = kMargin + kRowPitch - 40; y + kMargin < length; y += 2 * kRowPitch)
        out.push_back(rectOf(kMargin - 100, y, width - kMargin + 100, y + kRuleThickness, colour));
    for (uint32_t x : {kMargin - 100, width / 2, width - kMargin + 100})
        out.push_back(rectOf(x, kMargin - 100, x + kRuleThickness, length - kMargin + 100, colour));
    return out;
}

// The light fill of every other band between rules: the form's colour a
// quarter strong on white.
std::vector<Rect> fillsOf(uint32_t width, uint32_t length, const uint8_t colour[3]) {
    uint8_t light[3];
    // Keeps a quarter of each channel's distance from white: 200 becomes 255 - 55 / 4 = 242, and 0
    // becomes 192.
    for (int i = 0; i < 3; ++i) light[i] = uint8_t(255 - (255 - colour[i]) / 4);
    std::vector<Rect> out;
    // Starts right under a rule and ends at the top of the next: with rules at 510 and 810 the
    // fill runs from 515 to 810. The step of four rows, twice the rule spacing, leaves the band
    // after it white.
    for (uint32_t y = kMargin + kRowPitch - 40 + kRuleThickness; y + 2 * kRowPitch + kMargin < length;
         y += 4 * kRowPitch)
        out.push_back(rectOf(kMargin - 95, y, width - kMargin + 95, y + 2 * kRowPitch - kRuleThickness, light));
    return out;
}

// Ink written across the rules: an upright stroke through every rule at
// intervals, 60 units above to 60 below it.
std::vector<Rect> inkOf(uint32_t width, const std::vector<Rect>& rules) {
    std::vector<Rect> out;
    for (const Rect& r : rules) {
        if (r.x1 - r.x0 < r.y1 - r.y0) continue;  // upright rules are not written across
        for (uint32_t x = kMargin + 37; x + kMargin < width; x += 170)
            out.push_back(rectOf(x, r.y0 - 60, x + kStroke + 2, r.y1 + 60, kInk));
    }
    return out;
}

std::vector<Rect> holesOf(uint32_t length, unsigned count) {
    std::vector<Rect> out;
    if (count == 0) return out;
    std::vector<uint32_t> centres;
    if (count == 2)
        centres = {length / 2 - 480, length / 2 + 480};  // 80 mm apart
    else
        centres = {length / 2 - 1272, length / 2, length / 2 + 1272};  // 108 mm apart
    // Each hole is built from one-unit rows. dx is the largest half width still strictly inside
    // the circle: with r = 36 the middle row gets 35, and the topmost gets 0 and is empty. The
    // colour stays unset here, since only render() knows the backing.
    const int32_t r = FeatureSheet::kHoleDiameter / 2;
    for (uint32_t cy : centres)
        for (int32_t dy = -r; dy < r; ++dy) {
            int32_t dx = 0;
            while ((dx + 1) * (dx + 1) + dy * dy < r * r) ++dx;
            const uint32_t cx = FeatureSheet::kHoleInset;
            out.push_back(Rect{cx - dx, uint32_t(int32_t(cy) + dy), cx + dx, uint32_t(int32_t(cy) + dy + 1), {}});
        }
    return out;
}

std::vector<Rect> patchOf(uint32_t width, int type) {
    std::vector<Rect> out;
    const uint8_t* bars = patchBars(type);
    if (!bars) return out;
    // Each pattern has two wide and two narrow bars, so with three narrow spaces it measures 2 *
    // 60 + 2 * 24 + 3 * 24 = 240 units; starting 120 left of the middle centres it.
    uint32_t x = width / 2 - 120;
    for (int b = 0; b < 4; ++b) {
        const uint32_t w = bars[b] ? FeatureSheet::kWide : FeatureSheet::kNarrow;
        out.push_back(rectOf(x, 300, x + w, 300 + FeatureSheet::kPatchLength, kBlack));
        x += w + FeatureSheet::kNarrow;
    }
    return out;
}

// Noise of up to `amount` levels on the paper, from the pixel's place on
// the sheet.
void addNoise(const RenderRequest& r, uint32_t width, uint32_t length, const uint8_t paper[3], unsigned amount,
              unsigned sheet, uint8_t* rgb) {
    for (uint32_t y = 0; y < r.lines; ++y) {
        // Noise is tied to the page unit, not the output pixel, so overlapping windows agree, and
        // at 600 dpi two neighbouring pixels share one value.
        const uint64_t pageY = r.top + uint64_t(y) * 300 / r.yRes;
        if (pageY >= length) break;
        for (uint32_t x = 0; x < r.pixels; ++x) {
            const uint64_t pageX = r.left + uint64_t(x) * 300 / r.xRes;
            if (pageX >= width) break;
            uint8_t* p = rgb + (size_t(y) * r.pixels + x) * 3;
            // Only pixels that still have exactly the paper colour are changed; marks and the
            // backing around them keep theirs unless they match it.
            if (std::memcmp(p, paper, 3) != 0) continue;
            uint32_t h = uint32_t(pageX * 73856093u ^ pageY * 19349663u ^ sheet * 83492791u);
            h = (h ^ (h >> 13)) * 0x5bd1e995u;
            // An amount of 10 gives h % 21 - 10, so -10 to 10. All three channels get the same
            // shift, and the clamp stops bright or dark paper from wrapping round.
            const int n = int((h >> 8) % (2 * amount + 1)) - int(amount);
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(int(p[c]) + n, 0, 255));
        }
    }
}

}  // namespace

const uint8_t* patchBars(int type) {
    static const uint8_t kBars[6][4] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0},
                                        {0, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    // Null for a type outside 1 to 6; patchOf() then draws no bars.
    return type >= 1 && type <= 6 ? kBars[type - 1] : nullptr;
}

FeatureSheet::FeatureSheet(const SheetFeatures& features, uint32_t width, uint32_t length, uint32_t paperColour,
                           std::unique_ptr<PageSource> base)
    : features_(features), width_(width), length_(length), base_(std::move(base)) {
    // paperColour is packed as 0xRRGGBB; a tinted sheet replaces it with the background colour.
    paper_[0] = uint8_t(paperColour >> 16);
    paper_[1] = uint8_t(paperColour >> 8);
    paper_[2] = uint8_t(paperColour);
    if (features_.tinted) std::memcpy(paper_, features_.backgroundColour, 3);
}

bool FeatureSheet::patchSide(unsigned sheet, int side) const {
    return side == 0 && features_.patches.count(sheet) != 0;
}

bool FeatureSheet::ownSide(unsigned sheet, int side) const {
    // Noise alone is not content, so it does not take a sheet away from the base.
    return patchSide(sheet, side) || (features_.content() && side == 0);
}

std::vector<Rect> FeatureSheet::part(unsigned sheet, int side, SheetPart which) const {
    if (!ownSide(sheet, side)) return {};
    // A patch wins over all other features: its front carries the bars and nothing else.
    if (patchSide(sheet, side)) return which == SheetPart::PatchBar ? patchOf(width_, features_.patches.at(sheet))
                                                                    : std::vector<Rect>{};
    // Needed even for a form, which shows no text: specks are placed clear of these positions
    // either way.
    const std::vector<Rect> text = textOf(width_, length_, sheet);
    switch (which) {
        case SheetPart::Text:
            return features_.form ? std::vector<Rect>{} : text;
        case SheetPart::TextDot: {
            std::vector<Rect> dots;
            if (!features_.form) textOf(width_, length_, sheet, &dots);
            return dots;
        }
        case SheetPart::Speckle:
            return features_.speckles ? specksOf(width_, length_, sheet, features_.speckles, text)
                                      : std::vector<Rect>{};
        case SheetPart::FormLine:
            return features_.form ? rulesOf(width_, length_, features_.formColour) : std::vector<Rect>{};
        case SheetPart::FormFill:
            return features_.form ? fillsOf(width_, length_, features_.formColour) : std::vector<Rect>{};
        case SheetPart::Ink:
            return features_.form ? inkOf(width_, rulesOf(width_, length_, features_.formColour))
                                  : std::vector<Rect>{};
        case SheetPart::Hole:
            return holesOf(length_, features_.punchHoles);
        case SheetPart::PatchBar:
            return {};
    }
    return {};
}

void FeatureSheet::render(unsigned sheet, int side, const RenderRequest& request, uint8_t* rgb) const {
    if (!ownSide(sheet, side)) {
        // Rears of the sheets drawn here are blank.
        const bool blankRear = side == 1 && (features_.content() || features_.patches.count(sheet) != 0);
        // A missing base is allowed and gives blank paper.
        if (base_ && !blankRear) return base_->render(sheet, side, request, rgb);
        return rasterise(request, width_, length_, paper_, {}, rgb);
    }
    static const uint8_t kWhite[3] = {255, 255, 255};
    // Separator sheets are drawn on white even when the paper is tinted.
    if (patchSide(sheet, side))
        return rasterise(request, width_, length_, kWhite, part(sheet, side, SheetPart::PatchBar), rgb);
    std::vector<Rect> marks;
    // Listed from the background to the foreground, with the holes appended after them.
    for (SheetPart p : {SheetPart::FormFill, SheetPart::FormLine, SheetPart::Text, SheetPart::Ink, SheetPart::Speckle}) {
        std::vector<Rect> more = part(sheet, side, p);
        marks.insert(marks.end(), more.begin(), more.end());
    }
    for (Rect hole : part(sheet, side, SheetPart::Hole)) {
        std::memcpy(hole.rgb, request.outside, 3);  // the backing shows through
        marks.push_back(hole);
    }
    rasterise(request, width_, length_, paper_, marks, rgb);
    // Must follow rasterise(), whose pixels it compares with the paper colour. Without a tint the
    // noise setting has no effect.
    if (features_.tinted && features_.noise)
        addNoise(request, width_, length_, paper_, features_.noise, sheet, rgb);
}

}  // namespace emu::zod
