#include "convert/gray_to_err_diffusion.h"

#include <cstdlib>
#include <vector>

#include "convert/packed_line_work_area.h"

namespace {

// A pixel on an edge (sum of neighbour differences above this) takes no error.
constexpr int kEdgeLimit = 70;

PackedLineWorkArea s_Buf;
// Two error lines, one entry per pixel plus a leading 0 entry.
std::vector<std::int16_t> s_ErrDifBuf[2];

struct Neighbours {
    int v, right, below, belowRight;
};

Neighbours neighbours(const std::uint8_t* cur, const std::uint8_t* below, std::uint32_t j, std::uint32_t pixels) {
    // The last pixel has no right neighbour within the line: it stands in for itself.
    std::uint32_t r = j + 1 < pixels ? j + 1 : j;
    return {cur[j], cur[r], below[j], below[r]};
}

bool onEdge(const Neighbours& n) {
    int sum = std::abs(n.v - n.right) + std::abs(n.below - n.belowRight) + std::abs(n.v - n.below) +
              std::abs(n.belowRight - n.right);
    return sum > kEdgeLimit;
}

// One line: returns nothing, sets bits in the work area's line i and the
// errors of `err` (entries 1..pixels).
void diffuseLine(std::uint32_t i, const std::uint8_t* cur, const std::uint8_t* below, std::uint32_t pixels,
                 const std::int16_t* prev, std::int16_t* err) {
    s_Buf.clearLine(i);
    err[0] = 0;
    for (std::uint32_t j = 0; j < pixels; ++j) {
        Neighbours n = neighbours(cur, below, j, pixels);
        int m = n.v;
        if (!onEdge(n)) {
            int ul = prev[j];
            bool last = j + 1 == pixels;
            int u = last ? ul : prev[j + 1];
            int ur = last ? ul : prev[j + 2];
            int l = err[j];
            m = n.v + ((ul + 5 * u + 3 * ur + 7 * l) >> 4);
        }
        int e;
        if (m <= 0) {
            s_Buf.setBit(i, j);
            e = 0;
        } else if (m <= 127) {
            s_Buf.setBit(i, j);
            e = m;
        } else {
            if (m > 255) m = 255;
            e = m - 255;
        }
        err[j + 1] = static_cast<std::int16_t>(e);
    }
}

}  // namespace

void GrayToErrDiffusion(std::uint8_t* lines, std::uint32_t bytesPerLine, std::int32_t firstLine,
                        std::uint32_t pixels, std::uint32_t lineCount) {
    if (!lines) {
        s_Buf.release();
        for (auto& e : s_ErrDifBuf) std::vector<std::int16_t>().swap(e);
        return;
    }
    if (pixels == 0 || lineCount == 0) return;
    if (s_Buf.prepare(pixels, lineCount) || s_ErrDifBuf[0].size() != pixels + 2u) {
        // A new geometry starts without errors. One spare entry lets the
        // above-right read of the second-to-last pixel stay in the line.
        for (auto& e : s_ErrDifBuf) e.assign(pixels + 2u, 0);
    }
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        std::uint32_t pageLine = static_cast<std::uint32_t>(firstLine + std::int32_t(i));
        const std::uint8_t* cur = lines + std::uint64_t(i) * pixels;
        const std::uint8_t* below = i + 1 < lineCount ? cur + pixels : cur;
        std::int16_t* err = s_ErrDifBuf[pageLine & 1u].data();
        const std::int16_t* prev = s_ErrDifBuf[(pageLine + 1u) & 1u].data();
        diffuseLine(i, cur, below, pixels, prev, err);
    }
    s_Buf.copyOut(lines, lineCount, bytesPerLine);
}
