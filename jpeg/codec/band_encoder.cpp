// Encoding a band of lines: each MCU row whose first line lies in the band
// is level-shifted (and colour-converted) into component planes, with the
// right and bottom edges padded by repeating the last pixel and line, then
// transformed and quantised block row by block row, and coded MCU by MCU
// into the single segment. The vector kernels do what they can of each line
// and block row from its start, and the portable loops the rest.
#include <vector>

#include "../runtime/channel_sequence.h"
#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "codec_tables.h"
#include "encoder.h"
#include "encoder_vector_kernels.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";
constexpr uint64_t kGrowStep = 1u << 20;
constexpr uint64_t kWorstBlockBytes = 210;  // DC and 63 AC codes at full length

// Where the zig-zag positions of a block lie when its rows are `rowStride`
// coefficients apart.
struct CoefOrder {
    int rowStride = 0;
    uint16_t at[64];
    void set(int stride) {
        rowStride = stride;
        for (int k = 0; k < 64; ++k) at[k] = static_cast<uint16_t>((pZz2Org[k] >> 3) * stride + (pZz2Org[k] & 7));
    }
};

// How the vector kernel left the coefficients of one block row.
using BlockRow = JpgDctLayout;

struct Planes {
    int16_t* plane[3] = {nullptr, nullptr, nullptr};
    int width[3] = {0, 0, 0};  // samples per plane line
    // Quantised coefficients and zig-zag masks of the MCU row, per
    // component block row by block row (blocksPerRow[c] blocks each).
    int16_t* coef[3] = {nullptr, nullptr, nullptr};
    uint64_t* mask[3] = {nullptr, nullptr, nullptr};
    int blocksPerRow[3] = {0, 0, 0};
    BlockRow rows[3][2];
    JpgCodedBlock* coded = nullptr;  // the MCU row's blocks in coding order
    CoefOrder single, grouped;
    JpgVectorQuant vectorQuant[3];
    bool vector = false;
    void* block = nullptr;
    ~Planes() { FreeMemoryInternal(block); }
};

// Component planes, coefficients and masks of one MCU row (padded width W,
// MCU height lines).
bool allocatePlanes(const JPGCODEC* obj, int paddedWidth, Planes* p) {
    uint64_t samples = 0, blocks = 0;
    for (int c = 0; c < obj->components; ++c) {
        p->width[c] = paddedWidth / obj->hRepl[c];
        p->blocksPerRow[c] = p->width[c] / 8;
        samples += static_cast<uint64_t>(p->width[c]) * (obj->mcuHeight / obj->vRepl[c]);
        blocks += static_cast<uint64_t>(p->blocksPerRow[c]) * obj->V[c];
    }
    // The coding list and the masks first (8-byte aligned), then
    // coefficients, then samples.
    uint64_t listBytes, maskBytes, coefBytes, sampleBytes, bytes;
    if (!jpg::sizeProduct(blocks, sizeof(JpgCodedBlock), &listBytes) ||
        !jpg::sizeProduct(blocks, sizeof(uint64_t), &maskBytes) || !jpg::sizeProduct(blocks, 128, &coefBytes) ||
        !jpg::sizeProduct(samples, sizeof(int16_t), &sampleBytes))
        return false;
    bytes = listBytes + maskBytes + coefBytes + sampleBytes;
    p->block = AllocateMemoryInternal(nullptr, bytes, 0);
    if (!p->block) return false;
    p->coded = static_cast<JpgCodedBlock*>(p->block);
    uint64_t* masks = reinterpret_cast<uint64_t*>(p->coded + blocks);
    int16_t* coef = reinterpret_cast<int16_t*>(masks + blocks);
    int16_t* at = coef + blocks * 64;
    for (int c = 0; c < obj->components; ++c) {
        const uint64_t n = static_cast<uint64_t>(p->blocksPerRow[c]) * obj->V[c];
        p->mask[c] = masks;
        masks += n;
        p->coef[c] = coef;
        coef += n * 64;
        p->plane[c] = at;
        at += static_cast<uint64_t>(p->width[c]) * (obj->mcuHeight / obj->vRepl[c]);
    }
    p->single.set(8);
    p->vector = JpegVectorKernelsEnabled();
    if (p->vector)
        for (int c = 0; c < obj->components; ++c) jpgBuildVectorQuant(obj->quant[obj->quantSel[c]], &p->vectorQuant[c]);
    return true;
}

// Samples [from, n) of the plane row `out` of component c from the source
// line `src`, the right edge padded by repeating the last pixel; the plane
// row holds one component, so this is the sampling and the colour
// conversion too.
void setRow(const JPGCODEC* obj, int c, const uint8_t* src, const int32_t places[4], const JpgRgbTables* rgb,
            int16_t* out, int from, int n) {
    const int bpp = obj->bytesPerPixel;
    const int lastX = obj->width - 1;
    const int hr = obj->hRepl[c];
    if (obj->components == 1) {
        for (int sx = from; sx < n; ++sx) {
            const int x = sx > lastX ? lastX : sx;
            out[sx] = static_cast<int16_t>(src[x] - 128);
        }
        return;
    }
    if (obj->untransformed) {
        const int off = places[c];
        for (int sx = from; sx < n; ++sx) {
            int x = sx * hr;
            if (x > lastX) x = lastX;
            out[sx] = static_cast<int16_t>(src[x * bpp + off] - 128);
        }
        return;
    }
    // The conversion tables hold coefficient * value, so the sum of three
    // lookups equals this sum of three products.
    const int32_t kr = rgb->r[c][1], kg = rgb->g[c][1], kb = rgb->b[c][1] - rgb->b[c][0];
    const int32_t off = rgb->b[c][0];
    const int pr = places[0], pg = places[1], pb = places[2];
    if (hr == 1 && bpp == 3 && pr == 0 && pg == 1 && pb == 2) {
        const int full = n <= lastX + 1 ? n : lastX + 1;
        for (int sx = from; sx < full; ++sx) {
            const uint8_t* px = src + 3 * sx;
            out[sx] = static_cast<int16_t>(((kr * px[0] + kg * px[1] + kb * px[2] + off) >> 12) - 128);
        }
        for (int sx = full > from ? full : from; sx < n; ++sx) out[sx] = out[full - 1];
        return;
    }
    for (int sx = from; sx < n; ++sx) {
        int x = sx * hr;
        if (x > lastX) x = lastX;
        const uint8_t* px = src + x * bpp;
        out[sx] = static_cast<int16_t>(((kr * px[pr] + kg * px[pg] + kb * px[pb] + off) >> 12) - 128);
    }
}

// The vector kernel's description of one source line, or false when the
// kernel's form does not fit it.
bool lineJob(const JPGCODEC* obj, const int32_t places[4], const JpgRgbTables* rgb, JpgLineJob* job) {
    job->bytesPerPixel = obj->bytesPerPixel;
    job->pixels = obj->width;
    job->chromaStep = obj->components == 3 ? obj->hRepl[1] : 1;
    if (obj->components == 1) {
        job->mode = JpgLineJob::kGrey;
        return obj->bytesPerPixel == 1;
    }
    for (int c = 0; c < 3; ++c) job->place[c] = places[c];
    if (obj->untransformed) {
        job->mode = JpgLineJob::kRaw;
        return true;
    }
    job->mode = JpgLineJob::kYcc;
    for (int c = 0; c < 3; ++c) {
        job->weight[c][0] = rgb->r[c][1];
        job->weight[c][1] = rgb->g[c][1];
        job->weight[c][2] = rgb->b[c][1] - rgb->b[c][0];
        const int32_t off = rgb->b[c][0];
        if (off % 4096 != 0) return false;  // the offset must pass the shift whole
        job->bias[c] = static_cast<int16_t>(off / 4096 - 128);
    }
    return true;
}

// Fills the planes of the MCU row starting at image line y: `rowBase` is
// the caller's line y and `linesLeft` the number of lines that exist from
// it (a partial last row repeats its last line).
void jpgSetBuffer(const JPGCODEC* obj, const uint8_t* rowBase, long bytesPerLine, int linesLeft,
                  const int32_t places[4], const JpgRgbTables* rgb, Planes* p) {
    JpgLineJob job;
    const bool vector = p->vector && lineJob(obj, places, rgb, &job);
    for (int line = 0; line < obj->mcuHeight; ++line) {
        const int srcLine = line < linesLeft - 1 ? line : linesLeft - 1;
        const uint8_t* src = rowBase + static_cast<int64_t>(srcLine) * bytesPerLine;
        int16_t* rows[3] = {nullptr, nullptr, nullptr};
        for (int c = 0; c < obj->components; ++c)
            if (line % obj->vRepl[c] == 0)
                rows[c] = p->plane[c] + static_cast<int64_t>(line / obj->vRepl[c]) * p->width[c];
        int64_t done = 0;
        if (vector) {
            job.src = src;
            for (int c = 0; c < 3; ++c) job.row[c] = rows[c];
            done = jpgVectorConvertLine(job);
        }
        for (int c = 0; c < obj->components; ++c) {
            if (!rows[c]) continue;
            const int from = static_cast<int>(c == 0 ? done : done / job.chromaStep);
            setRow(obj, c, src, places, rgb, rows[c], from, p->width[c]);
        }
    }
}

// Transform and quantisation of every block of the MCU row.
void transformRow(const JPGCODEC* obj, Planes* p) {
    for (int c = 0; c < obj->components; ++c) {
        const JPGQUANTTABLE* qt = obj->quant[obj->quantSel[c]];
        const int n = p->blocksPerRow[c];
        for (int by = 0; by < obj->V[c]; ++by) {
            const int16_t* s = p->plane[c] + static_cast<int64_t>(by) * 8 * p->width[c];
            int16_t* coef = p->coef[c] + static_cast<int64_t>(by) * n * 64;
            uint64_t* mask = p->mask[c] + static_cast<int64_t>(by) * n;
            BlockRow& row = p->rows[c][by];
            row = BlockRow{};
            const int64_t done = p->vector ? jpgVectorForwardDct(s, p->width[c], n, p->vectorQuant[c], coef, mask, &row) : 0;
            for (int64_t b = done; b < n; ++b)
                mask[b] = jpgForwardDctQuantizeBlock(s + b * 8, p->width[c], qt, coef + b * 64);
            if (row.grouped > 0 && p->grouped.rowStride != 8 * row.group) p->grouped.set(8 * row.group);
        }
    }
}

// Huffman coding of the MCU row's blocks in MCU order.
void encodeRow(JPGCODEC* obj, JPGECS* seg, Planes* p, int mcusPerRow) {
    JpgCodedBlock* list = p->coded;
    for (int m = 0; m < mcusPerRow; ++m) {
        for (int c = 0; c < obj->components; ++c) {
            const int n = p->blocksPerRow[c];
            for (int by = 0; by < obj->V[c]; ++by) {
                const BlockRow& row = p->rows[c][by];
                const int16_t* coef = p->coef[c] + static_cast<int64_t>(by) * n * 64;
                const uint64_t* mask = p->mask[c] + static_cast<int64_t>(by) * n;
                for (int bx = 0; bx < obj->H[c]; ++bx) {
                    const uint32_t b = static_cast<uint32_t>(m) * obj->H[c] + bx;
                    if (b < row.grouped) {
                        const uint32_t g = static_cast<uint32_t>(row.group);
                        *list++ = {coef + (b / g) * 64 * g + (b % g) * 8, p->grouped.at, mask[b], c};
                    } else {
                        *list++ = {coef + static_cast<uint64_t>(b) * 64, p->single.at, mask[b], c};
                    }
                }
            }
        }
    }
    const JPGHUFFTABLE* dc[3] = {nullptr, nullptr, nullptr};
    const JPGHUFFTABLE* ac[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < obj->components; ++c) {
        dc[c] = obj->dc[obj->dcSel[c]];
        ac[c] = obj->ac[obj->acSel[c]];
    }
    jpgEncodeBlocks(seg, p->coded, list - p->coded, dc, ac);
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
        transformRow(obj, &planes);
        encodeRow(obj, seg, &planes, mcusPerRow);
        jpgFlushBits(seg, false);
    }
    if (end >= obj->height) {
        jpgFlushBits(seg, true);
        seg->size = seg->bytePos;
    }
    return 1;
}
