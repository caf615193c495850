/*
 * Converts the part of a scanned page that the source window and the free target space allow, so a
 * page can be processed over several calls. After the checks, lines are either copied or scaled by
 * bilinear interpolation. Black-and-white targets pass through a grey work buffer and are then
 * packed by threshold, halftone or error diffusion. The parameter block is const, so moving the
 * fill level and page line on between calls is the caller's part.
 */
#include "convert/scale_gray_to_lineart.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/gray_to_bw.h"
#include "convert/gray_to_err_diffusion.h"
#include "convert/gray_to_halftone.h"

namespace {

enum SourceFormat : std::uint16_t { kSourceBit = 0, kSourceGrey = 1, kSourceColour = 2 };
enum TargetFormat : std::uint16_t { kLineart = 0, kGrey = 1, kColour = 2, kHalftone = 3, kErrDiffusion = 4 };

bool isOneBit(std::uint16_t t) { return t == kLineart || t == kHalftone || t == kErrDiffusion; }

// Black-and-white lines count whole bytes, as GrayToBW stores them: 20 pixels give 2 bytes. A
// width below 8 gives 0, which geometryServed() rejects before anything divides by it.
std::uint64_t targetBytesPerLine(const SCALE_GRAYTOLINEART_PARAMETER& p) {
    if (isOneBit(p.T_wImageMode)) return p.T_dwPixelNum / 8;
    return std::uint64_t(p.T_dwPixelNum) * (p.T_wImageMode == kColour ? 3 : 1);
}

// The lines of the source window: those kept before the new bytes and the
// new ones, each found by its page line number.
class SourceLines {
public:
    explicit SourceLines(const SCALE_GRAYTOLINEART_PARAMETER& p)
        : m_p(p), m_bytesPerLine(std::uint64_t(p.S_dwPixelNum) * (p.S_wImageMode == kSourceColour ? 3 : 1)) {
        m_end = std::int64_t(p.S_iBaseLine) + std::int64_t(p.S_dwBufferBytes / m_bytesPerLine);
        m_first = std::int64_t(p.S_iBaseLine) - std::int64_t(p.S_dwBufferSize / m_bytesPerLine);
    }
    std::int64_t end() const { return m_end; }
    bool kept(std::int64_t line) const { return line >= m_first && line < m_end; }
    const std::uint8_t* at(std::int64_t line) const {
        std::int64_t off = std::int64_t(m_p.S_dwBufferSize) + (line - m_p.S_iBaseLine) * std::int64_t(m_bytesPerLine);
        return m_p.S_pbyBuffer + off;
    }
    std::uint64_t bytesPerLine() const { return m_bytesPerLine; }

private:
    const SCALE_GRAYTOLINEART_PARAMETER& m_p;
    std::uint64_t m_bytesPerLine;
    std::int64_t m_first = 0;
    std::int64_t m_end = 0;
};

// exhausted means the next line needs source data beyond the window's end; outOfWindow means it
// needs a line before its start. Neither is set when the line limit ended the loop.
struct Outcome {
    std::uint32_t lines = 0;
    bool exhausted = false;
    bool outOfWindow = false;
};

Outcome copyLines(const SCALE_GRAYTOLINEART_PARAMETER& p, const SourceLines& src, std::uint8_t* dst,
                  std::uint32_t maxLines) {
    Outcome o;
    for (; o.lines < maxLines; ++o.lines) {
        std::int64_t y = std::int64_t(p.T_iBaseLine) + o.lines;
        if (y >= src.end()) return o.exhausted = true, o;
        if (!src.kept(y)) return o.outOfWindow = true, o;
        std::memcpy(dst + o.lines * src.bytesPerLine(), src.at(y), src.bytesPerLine());
    }
    return o;
}

// Per target pixel: the source pixel and its horizontal weight, computed once.
struct Column {
    std::uint32_t here, right, fx;
};

// Rates are in 1/256 source pixel per target pixel. With rate 384, target pixel 3 falls at 1152,
// which is source pixel 4 with weight 128 for its right neighbour.
std::vector<Column> columns(const SCALE_GRAYTOLINEART_PARAMETER& p, unsigned bytesPerPixel) {
    std::vector<Column> c(p.T_dwPixelNum);
    const std::uint64_t last = p.S_dwPixelNum - 1;
    for (std::uint32_t x = 0; x < p.T_dwPixelNum; ++x) {
        std::uint64_t sx = std::uint64_t(x) * std::uint64_t(p.lXRate);
        // Clamping keeps a rate that runs past the line's end from reading beyond its last pixel.
        std::uint64_t ix = std::min<std::uint64_t>(sx >> 8, last);
        // The last source pixel is its own right neighbour.
        std::uint32_t fx = ix == last ? 0 : static_cast<std::uint32_t>(sx - 256 * ix);
        std::uint64_t right = std::min<std::uint64_t>(ix + 1, last);
        c[x] = {static_cast<std::uint32_t>(ix * bytesPerPixel), static_cast<std::uint32_t>(right * bytesPerPixel), fx};
    }
    return c;
}

Outcome scaleLines(const SCALE_GRAYTOLINEART_PARAMETER& p, const SourceLines& src, std::uint8_t* dst,
                   std::uint32_t maxLines) {
    Outcome o;
    // Also valid for the source offsets, because formatsServed() lets colour go only to colour.
    const unsigned bpp = p.T_wImageMode == kColour ? 3 : 1;
    const std::vector<Column> cols = columns(p, bpp);
    const std::uint64_t outLine = std::uint64_t(p.T_dwPixelNum) * bpp;
    const std::int64_t lastSourceLine = std::int64_t(p.S_dwLineNum) - 1;
    for (; o.lines < maxLines; ++o.lines) {
        std::uint64_t sy = std::uint64_t(p.T_iBaseLine + std::int64_t(o.lines)) * std::uint64_t(p.lYRate);
        std::int64_t ly = std::int64_t(sy >> 8);
        std::uint32_t fy = static_cast<std::uint32_t>(sy & 255u);
        if (ly >= lastSourceLine) {
            // The page's last line has no line below it: it is its own.
            ly = lastSourceLine;
            fy = 0;
        }
        std::int64_t lb = ly < lastSourceLine ? ly + 1 : ly;
        // Testing the lower line first covers the upper one as well, so a line is not started
        // until both are present.
        if (lb >= src.end()) return o.exhausted = true, o;
        if (!src.kept(ly)) return o.outOfWindow = true, o;
        const std::uint8_t* top = src.at(ly);
        const std::uint8_t* bottom = src.at(lb);
        std::uint8_t* out = dst + o.lines * outLine;
        for (std::uint32_t x = 0; x < p.T_dwPixelNum; ++x) {
            const Column& c = cols[x];
            for (unsigned k = 0; k < bpp; ++k) {
                // The weights add up to 256, so the result stays within a byte: 100 and 200 with
                // weight 128 give 150.
                std::uint32_t t = (top[c.right + k] * c.fx + top[c.here + k] * (256 - c.fx)) >> 8;
                std::uint32_t b = (bottom[c.right + k] * c.fx + bottom[c.here + k] * (256 - c.fx)) >> 8;
                out[x * bpp + k] = static_cast<std::uint8_t>((b * fy + t * (256 - fy)) >> 8);
            }
        }
    }
    return o;
}

bool formatsServed(const SCALE_GRAYTOLINEART_PARAMETER& p) {
    if (p.S_wImageMode != kSourceGrey && p.S_wImageMode != kSourceColour) return false;
    if (p.T_wImageMode > kErrDiffusion) return false;
    // Colour stays colour; grey becomes grey or black-and-white.
    return (p.S_wImageMode == kSourceColour) == (p.T_wImageMode == kColour);
}

// Later arithmetic relies on these checks: nonzero sizes for the divisions, a base line of at
// least 0 for the unsigned casts, and a fill level within the buffer for the free-space
// subtraction.
bool geometryServed(const SCALE_GRAYTOLINEART_PARAMETER& p) {
    return p.S_pbyBuffer && p.T_pbyBuffer && p.S_dwPixelNum && p.S_dwLineNum && p.T_dwPixelNum &&
           targetBytesPerLine(p) != 0 && p.lXRate > 0 && p.lYRate > 0 && p.T_iBaseLine >= 0 &&
           p.T_dwBufferBytes <= p.T_dwBufferSize;
}

void packOneBit(const SCALE_GRAYTOLINEART_PARAMETER& p, std::uint8_t* grey, std::uint32_t lines, std::uint8_t* dst) {
    const std::uint32_t tb = static_cast<std::uint32_t>(targetBytesPerLine(p));
    switch (p.T_wImageMode) {
        case kLineart:
            // Line by line, so that a width that is not a multiple of 8 keeps its lines apart.
            for (std::uint32_t i = 0; i < lines; ++i)
                GrayToBW(grey + std::uint64_t(i) * p.T_dwPixelNum, dst + std::uint64_t(i) * tb, p.T_dwPixelNum, 0);
            return;
        // The page line goes along so that the pattern row and the alternating error lines
        // continue from the previous call.
        case kHalftone: GrayToHalftone(grey, tb, p.T_iBaseLine, p.T_dwPixelNum, lines); break;
        // Only kErrDiffusion gets here, since formatsServed() rejects higher modes and grey or
        // colour targets are not packed.
        default: GrayToErrDiffusion(grey, tb, p.T_iBaseLine, p.T_dwPixelNum, lines); break;
    }
    // Halftone and error diffusion pack in place over the grey lines, so their result still has to
    // move to the target.
    std::memcpy(dst, grey, std::uint64_t(lines) * tb);
}

}  // namespace

BOOL ScaleGrayToLineartCopy(const SCALE_GRAYTOLINEART_PARAMETER* p, std::uint32_t* bytes, bool* exhausted,
                            std::uint32_t* error) {
    *bytes = 0;
    *exhausted = false;
    *error = 0;
    if (!p || !formatsServed(*p) || !geometryServed(*p)) {
        *error = ksmfp::kConversionRejected;
        return FALSE;
    }
    const std::uint64_t tb = targetBytesPerLine(*p);
    // Whole lines only: 700 free bytes with 200-byte lines fit 3. If the page has just 2 lines
    // left, 2 are made.
    std::uint64_t fit = (p->T_dwBufferSize - p->T_dwBufferBytes) / tb;
    std::uint64_t left = p->T_dwLineNum > std::uint32_t(p->T_iBaseLine) ? p->T_dwLineNum - std::uint32_t(p->T_iBaseLine) : 0;
    const std::uint32_t maxLines = static_cast<std::uint32_t>(std::min(fit, left));
    // A full buffer or a finished page is a success with zero bytes, not an error.
    if (maxLines == 0) return TRUE;

    const bool oneBit = isOneBit(p->T_wImageMode);
    // Equal pixel and line counts select plain copying, whatever the rates say.
    const bool scaling = p->T_dwPixelNum != p->S_dwPixelNum || p->T_dwLineNum != p->S_dwLineNum;
    std::uint8_t* target = p->T_pbyBuffer + p->T_dwBufferBytes;
    // 1-bit targets are first made as grey lines in a work buffer.
    thread_local std::vector<std::uint8_t> greyLines;
    if (oneBit) greyLines.resize(std::uint64_t(maxLines) * p->T_dwPixelNum);
    std::uint8_t* dst = oneBit ? greyLines.data() : target;

    SourceLines src(*p);
    Outcome o = scaling ? scaleLines(*p, src, dst, maxLines) : copyLines(*p, src, dst, maxLines);
    // Packs just the finished lines, which may be fewer than maxLines.
    if (oneBit && o.lines) packOneBit(*p, dst, o.lines, target);
    *bytes = static_cast<std::uint32_t>(o.lines * tb);
    *exhausted = o.exhausted;
    // Lines finished before this point are already in the target and counted in *bytes, even
    // though the call returns FALSE.
    if (o.outOfWindow) {
        // A target line needs a source line that is no longer kept.
        *error = ksmfp::kConversionRejected;
        return FALSE;
    }
    return TRUE;
}
