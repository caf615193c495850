/*
 * Produces the bytes of one scanned page on demand. The constructor fixes the total size from the
 * window and the lines per side, and take() then walks a byte position through it, rendering a
 * line with makeLine() whenever the position enters a new one. The window and gamma tables are
 * held as copies, so later settings do not alter a page already begun.
 */
#include "page_stream.h"

#include <algorithm>

namespace emu::mfp {

PageStream::PageStream(const ScanWindow& window, const GammaTables& gamma, unsigned sheet, uint64_t linesPerSide,
                       const SheetPlacement& placement)
    : window_(window),
      gamma_(gamma),
      front_(sheet, 0, window.xRes, window.yRes, placement.paper),
      back_(sheet, 1, window.xRes, window.yRes, placement.paper),
      linesPerSide_(linesPerSide),
      placement_(placement),
      bytesPerLine_(window.bytesPerLine()) {
    const uint64_t sides = window.source == source::FeederDuplex ? 2 : 1;
    total_ = bytesPerLine_ * linesPerSide_ * sides;
}

uint8_t PageStream::greySample(const Rgb& c) const {
    // Modes 1 to 3 see one colour channel, mode 4 the luminance.
    switch (window_.mode) {
        case 1: return gamma_.apply(1, c.r);
        case 2: return gamma_.apply(2, c.g);
        case 3: return gamma_.apply(3, c.b);
        // The weights add up to 1000, so the result stays within 0 to 255 and the cast loses
        // nothing.
        default: return gamma_.apply(0, static_cast<uint8_t>((c.r * 299u + c.g * 587u + c.b * 114u) / 1000u));
    }
}

std::vector<uint8_t> PageStream::makeLine(unsigned side, uint64_t y) const {
    const TestPage& page = side == 0 ? front_ : back_;
    const uint64_t docY = y + window_.yStart;
    std::vector<uint8_t> line(bytesPerLine_, 0);
    for (uint64_t i = 0; i < window_.width; ++i) {
        const uint64_t x = i + window_.xStart;
        const Rgb c = x >= placement_.left && x < placement_.right ? page.pixel(x, docY) : placement_.backing;
        if (window_.mode == imagemode::Colour) {
            line[3 * i] = gamma_.apply(1, c.r);
            line[3 * i + 1] = gamma_.apply(2, c.g);
            line[3 * i + 2] = gamma_.apply(3, c.b);
        } else if (window_.mode == imagemode::Lineart) {
            // Leftmost pixel in the top bit; a set bit is black.
            if (gamma_.apply(0, c.g) < 128) line[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
        } else {
            line[i] = greySample(c);
        }
    }
    return line;
}

std::vector<uint8_t> PageStream::take(uint64_t count) {
    // position_ never passes total_, so the subtraction cannot wrap; a finished page yields an
    // empty vector.
    count = std::min(count, total_ - position_);
    std::vector<uint8_t> out;
    out.reserve(count);
    const bool interlaced = window_.source == source::FeederDuplex;
    const unsigned onlySide = window_.source == source::FeederRear ? 1 : 0;
    while (out.size() < count) {
        const uint64_t line = position_ / bytesPerLine_;
        if (line != cachedLine_) {
            cache_ = interlaced ? makeLine(line % 2, line / 2) : makeLine(onlySide, line);
            cachedLine_ = line;
        }
        const uint64_t within = position_ % bytesPerLine_;
        const uint64_t n = std::min<uint64_t>(bytesPerLine_ - within, count - out.size());
        out.insert(out.end(), cache_.begin() + static_cast<std::ptrdiff_t>(within),
                   cache_.begin() + static_cast<std::ptrdiff_t>(within + n));
        position_ += n;
    }
    return out;
}

}  // namespace emu::mfp
