#include "pages/note_page.h"

#include <leptonica/allheaders.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pages/english_words.h"

namespace emu::zod {
namespace {

// The words as grey levels at 300 dpi in a block from (kInset, kInset):
// 255 paper, 0 ink; one byte a pixel, `w` by `h`.
std::vector<uint8_t> wordsBlock(unsigned sheet, uint32_t w, uint32_t h) {
    std::vector<uint8_t> grey(size_t(w) * h, 255);
    PIX* pix = pixCreate(int(w), int(h), 8);
    L_BMF* font = bmfCreate(nullptr, 10);
    if (pix && font) {
        pixSetAllArbitrary(pix, 255);
        const std::string words = englishWords(sheet * 7 + 3, NotePage::kWords);
        l_int32 width = 0, overflow = 0;
        pixSetTextline(pix, font, words.c_str(), 0, 0, int(h) - 20, &width, &overflow);
        const l_uint32* data = pixGetData(pix);
        const l_int32 wpl = pixGetWpl(pix);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) grey[size_t(y) * w + x] = uint8_t(GET_DATA_BYTE(data + y * wpl, x));
    }
    bmfDestroy(&font);
    pixDestroy(&pix);
    return grey;
}

}  // namespace

NotePage::NotePage(uint32_t width, uint32_t length, uint32_t paperColour, int32_t stamp)
    : width_(width), length_(length), stamped_(stamp >= 0) {
    paper_[0] = uint8_t(paperColour >> 16), paper_[1] = uint8_t(paperColour >> 8), paper_[2] = uint8_t(paperColour);
    const uint32_t s = stamped_ ? uint32_t(stamp) : 0;
    stamp_[0] = uint8_t(s >> 16), stamp_[1] = uint8_t(s >> 8), stamp_[2] = uint8_t(s);
}

void NotePage::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    const uint32_t blockW = width_ > 2 * kInset ? width_ - 2 * kInset : 1, blockH = 80;
    const std::vector<uint8_t> words = side == 0 ? wordsBlock(sheet, blockW, blockH) : std::vector<uint8_t>{};
    const bool stamped = side == 0 && stamped_;
    std::vector<uint64_t> columns(q.pixels);
    for (uint32_t i = 0; i < q.pixels; ++i) columns[i] = q.left + uint64_t(i) * 300 / q.xRes;
    // A line is set by the sheet's line it shows; every line that shows
    // neither the words nor the stamp is plain paper (or, past the sheet's
    // end, what lies beyond it), the same line each time: drawn once, then copied.
    const size_t lineBytes = size_t(q.pixels) * 3;
    std::map<uint64_t, uint32_t> drawn;
    constexpr uint64_t kPlain = ~uint64_t(0);
    for (uint32_t j = 0; j < q.lines; ++j) {
        uint8_t* line = rgb + j * lineBytes;
        const uint64_t y = q.top + uint64_t(j) * 300 / q.yRes;
        const bool inWords = !words.empty() && y >= kInset && y < kInset + blockH;
        const bool inStamp = stamped && y >= kStampTop && y < kStampTop + kStampLength;
        const uint64_t key = y >= length_ ? length_ : inWords || inStamp ? y : kPlain;
        const auto [earlier, isNew] = drawn.emplace(key, j);
        if (!isNew) {
            std::memcpy(line, rgb + earlier->second * lineBytes, lineBytes);
            continue;
        }
        for (uint32_t i = 0; i < q.pixels; ++i) {
            uint8_t* o = line + size_t(i) * 3;
            const uint64_t x = columns[i];
            if (x >= width_ || y >= length_) {
                std::memcpy(o, q.outside, 3);
                continue;
            }
            if (inStamp && x >= kInset && x < kInset + kStampWidth) {
                std::memcpy(o, stamp_, 3);
                continue;
            }
            unsigned g = 255;
            if (inWords && x >= kInset && x < kInset + blockW) g = words[size_t(y - kInset) * blockW + (x - kInset)];
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(paper_[c] * g / 255);
        }
    }
}

}  // namespace emu::zod
