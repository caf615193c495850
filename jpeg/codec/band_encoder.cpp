// Encoding a band of lines: each MCU row whose first line lies in the band
// is level-shifted (and colour-converted) into component planes, with the
// right and bottom edges padded by repeating the last pixel and line, and
// then transformed and coded MCU by MCU into the single segment.
#include <vector>

#include "../runtime/channel_sequence.h"
#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "encoder.h"
#include "hot_path.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";
constexpr uint64_t kGrowStep = 1u << 20;
constexpr uint64_t kWorstBlockBytes = 210;  // DC and 63 AC codes at full length

struct Planes {
    int32_t* plane[3] = {nullptr, nullptr, nullptr};
    int width[3] = {0, 0, 0};  // samples per plane line
    void* block = nullptr;
    ~Planes() { FreeMemoryInternal(block); }
};

// Component planes of one MCU row (padded width W, MCU height lines).
bool allocatePlanes(const JPGCODEC* obj, int paddedWidth, Planes* p) {
    uint64_t total = 0;
    for (int c = 0; c < obj->components; ++c) {
        p->width[c] = paddedWidth / obj->hRepl[c];
        total += static_cast<uint64_t>(p->width[c]) * (obj->mcuHeight / obj->vRepl[c]);
    }
    uint64_t bytes;
    if (!jpg::sizeProduct(total, sizeof(int32_t), &bytes)) return false;
    p->block = AllocateMemoryInternal(nullptr, bytes, 0);
    if (!p->block) return false;
    int32_t* at = static_cast<int32_t*>(p->block);
    for (int c = 0; c < obj->components; ++c) {
        p->plane[c] = at;
        at += static_cast<uint64_t>(p->width[c]) * (obj->mcuHeight / obj->vRepl[c]);
    }
    return true;
}

// Fills the planes of the MCU row starting at image line y (the MCU-row
// buffer here holds one plane per component, so the copy with edge padding
// also does the sampling and the colour conversion); `rowBase` is
// the caller's line y and `lastLine` the number of lines that exist from it.
KS_HOT_CLONES void jpgSetBuffer(const JPGCODEC* obj, const uint8_t* rowBase, long bytesPerLine, int linesLeft,
                const int32_t places[4], const JpgRgbTables* rgb, Planes* p) {
    const int bpp = obj->bytesPerPixel;
    const int lastX = obj->width - 1;
    for (int c = 0; c < obj->components; ++c) {
        const int hr = obj->hRepl[c], vr = obj->vRepl[c];
        const int rows = obj->mcuHeight / vr;
        for (int sy = 0; sy < rows; ++sy) {
            int line = sy * vr;
            if (line > linesLeft - 1) line = linesLeft - 1;
            const uint8_t* src = rowBase + static_cast<int64_t>(line) * bytesPerLine;
            int32_t* out = p->plane[c] + static_cast<int64_t>(sy) * p->width[c];
            const int n = p->width[c];
            if (obj->components == 1) {
                for (int sx = 0; sx < n; ++sx) {
                    const int x = sx > lastX ? lastX : sx;
                    out[sx] = src[x] - 128;
                }
            } else if (obj->untransformed) {
                const int off = places[c];
                for (int sx = 0; sx < n; ++sx) {
                    int x = sx * hr;
                    if (x > lastX) x = lastX;
                    out[sx] = src[x * bpp + off] - 128;
                }
            } else {
                // The conversion tables hold coefficient * value, so the sum
                // of three lookups equals this sum of three products.
                const int32_t kr = rgb->r[c][1], kg = rgb->g[c][1], kb = rgb->b[c][1] - rgb->b[c][0];
                const int32_t off = rgb->b[c][0];
                const int pr = places[0], pg = places[1], pb = places[2];
                if (hr == 1 && bpp == 3 && pr == 0 && pg == 1 && pb == 2) {
                    const int full = n <= lastX + 1 ? n : lastX + 1;
                    for (int sx = 0; sx < full; ++sx) {
                        const uint8_t* px = src + 3 * sx;
                        out[sx] = ((kr * px[0] + kg * px[1] + kb * px[2] + off) >> 12) - 128;
                    }
                    for (int sx = full; sx < n; ++sx) out[sx] = out[full - 1];
                    continue;
                }
                for (int sx = 0; sx < n; ++sx) {
                    int x = sx * hr;
                    if (x > lastX) x = lastX;
                    const uint8_t* px = src + x * bpp;
                    out[sx] = ((kr * px[pr] + kg * px[pg] + kb * px[pb] + off) >> 12) - 128;
                }
            }
        }
    }
}

// Makes sure the segment can take one more MCU row at its worst.
bool reserveRow(JPGECS* seg, uint64_t worstRow) {
    if (seg->size - seg->bytePos >= worstRow + kGrowStep) return true;
    const uint64_t step = ((worstRow + kGrowStep) / kGrowStep + 1) * kGrowStep;
    uint8_t* grown = jpgAllocateECSData(seg->data, seg->bytePos, &seg->size, 0, step);
    if (!grown) return false;
    seg->data = grown;
    return true;
}

void encodeRow(JPGCODEC* obj, JPGECS* seg, const Planes& p, int mcusPerRow) {
    alignas(64) int32_t coef[64];
    for (int m = 0; m < mcusPerRow; ++m) {
        for (int c = 0; c < obj->components; ++c) {
            const JPGQUANTTABLE* qt = obj->quant[obj->quantSel[c]];
            const JPGHUFFTABLE* dc = obj->dc[obj->dcSel[c]];
            const JPGHUFFTABLE* ac = obj->ac[obj->acSel[c]];
            const int bw = 8 * obj->H[c];
            for (int by = 0; by < obj->V[c]; ++by) {
                for (int bx = 0; bx < obj->H[c]; ++bx) {
                    const int32_t* s = p.plane[c] + static_cast<int64_t>(by) * 8 * p.width[c] +
                                       m * bw + bx * 8;
                    const uint64_t mask = jpgForwardDctQuantizeZz(s, p.width[c], qt, coef);
                    jpgEncodeBlockZz(seg, coef, mask, &seg->dcPred[c], dc, ac);
                }
            }
        }
    }
}
}  // namespace

long jpgEncodeBand(JPGCODEC* obj, int id, const uint8_t* buffer, long posY, long lines,
                   long bytesPerLine) {
    int32_t places[4] = {0, 0, 0, 0};
    long r = jpgGetRGBChannelSequence(obj->bytesPerPixel, obj->channelSeq, places);
    if (r != 1) return r;
    const JpgRgbTables* rgb = obj->components == 3 ? &jpgCreateRGBToYCbCr() : nullptr;
    const long end = posY + lines < obj->height ? posY + lines : obj->height;
    const int mcusPerRow = (obj->width + obj->mcuWidth - 1) / obj->mcuWidth;
    const int paddedWidth = mcusPerRow * obj->mcuWidth;
    Planes planes;
    if (!allocatePlanes(obj, paddedWidth, &planes)) {
        JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, -9,
             paddedWidth * obj->bytesPerPixel * obj->mcuHeight);
        return -9;
    }
    int blocksPerMcu = 0;
    for (int c = 0; c < obj->components; ++c) blocksPerMcu += obj->H[c] * obj->V[c];
    const uint64_t worstRow = static_cast<uint64_t>(mcusPerRow) * blocksPerMcu * kWorstBlockBytes;
    JPGECS* seg = obj->segHead;
    // The first MCU row at or after posY (rows are coded by the band that
    // holds their first line).
    long y = ((posY + obj->mcuHeight - 1) / obj->mcuHeight) * obj->mcuHeight;
    for (; y < end; y += obj->mcuHeight) {
        if (!reserveRow(seg, worstRow)) {
            JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d, Allocate ECS\n", id, -9);
            return -9;
        }
        const uint8_t* rowBase = buffer + static_cast<int64_t>(y - posY) * bytesPerLine;
        const int linesLeft = static_cast<int>(obj->height - y);
        // Only lines inside this band are read; a partial last row repeats
        // its last line.
        int avail = static_cast<int>(end - y);
        if (avail > linesLeft) avail = linesLeft;
        jpgSetBuffer(obj, rowBase, bytesPerLine, avail < obj->mcuHeight ? avail : obj->mcuHeight,
                   places, rgb, &planes);
        encodeRow(obj, seg, planes, mcusPerRow);
        jpgFlushBits(seg, false);
    }
    if (end >= obj->height) {
        jpgFlushBits(seg, true);
        seg->size = seg->bytePos;
    }
    return 1;
}
