// Band decoding: the MCU rows whose first line lies in [posY, end) are
// decoded into the caller's lines, segment by segment with the restart
// geometry in 64 bits. Each MCU is written in the caller's pixel layout at
// once (only its visible part at the right and bottom edges).
#include <cstring>

#include "../runtime/channel_sequence.h"
#include "../runtime/debug_log.h"
#include "decoder.h"
#include "decoder_vector_kernels.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";

JPGECS* segmentAt(JPGCODEC* obj, int64_t index) {
    JPGECS* s = obj->segHead;
    for (int64_t i = 0; s && i < index; ++i) s = s->next;
    return s;
}

struct Band {
    JPGCODEC* obj;
    uint8_t* buffer;
    long bytesPerLine;
    long posY;
    int32_t places[4];
    int64_t stoppedAt;  // first MCU (raster index) not written, -1 when all were
    const JpgDecoderKernels* kernels;  // null: the portable loops
};

long decodeOne(const Band& b, JPGECS* seg, int64_t mx, int64_t my) {
    const JPGCODEC* o = b.obj;
    const int64_t x0 = mx * o->mcuWidth, y0 = my * o->mcuHeight;
    const int w = static_cast<int>(o->width - x0 < o->mcuWidth ? o->width - x0 : o->mcuWidth);
    const int h = static_cast<int>(o->height - y0 < o->mcuHeight ? o->height - y0 : o->mcuHeight);
    uint8_t* dst = b.buffer + (y0 - b.posY) * b.bytesPerLine + x0 * o->bytesPerPixel;
    return jpgDecodeMCU(seg, o, dst, b.bytesPerLine, w, h, b.places, b.kernels);
}

// Without restart intervals: one stream of MCUs, moving on to the next
// segment when the current one is exhausted at a failing MCU.
long decodeContinuous(Band& b, int64_t rowFirst, int64_t rowEnd, int64_t perRow) {
    JPGCODEC* obj = b.obj;
    JPGECS* seg = segmentAt(obj, obj->currentSeg);
    for (int64_t my = rowFirst; my < rowEnd; ++my) {
        for (int64_t mx = 0; mx < perRow; ++mx) {
            for (;;) {
                if (!seg) {
                    b.stoppedAt = my * perRow + mx;
                    return -301;
                }
                const long r = decodeOne(b, seg, mx, my);
                if (r == 1) break;
                if (seg->bytePos >= seg->size && seg->next) {
                    seg = seg->next;  // a new segment: its predictors start at 0
                    ++obj->currentSeg;
                    continue;
                }
                b.stoppedAt = my * perRow + mx;
                return r;
            }
        }
    }
    return 1;
}

// With restart intervals: segment k holds MCUs [k*Ri, (k+1)*Ri).
long decodeRestart(Band& b, int64_t rowFirst, int64_t rowEnd, int64_t perRow) {
    const int64_t ri = b.obj->restartInterval;
    const int64_t first = rowFirst * perRow, last = rowEnd * perRow;
    int64_t k = first / ri;
    JPGECS* seg = segmentAt(b.obj, k);
    for (int64_t m = first; m < last; ++m) {
        const int64_t want = m / ri;
        while (seg && k < want) {
            seg = seg->next;
            ++k;
        }
        if (!seg) {  // segments the data lacks are not visited
            b.stoppedAt = m;
            return 1;
        }
        const long r = decodeOne(b, seg, m % perRow, m / perRow);
        if (r != 1) {
            b.stoppedAt = m;
            return r;
        }
    }
    return 1;
}

// Lines and pixels that no MCU wrote (damaged or missing data) are set to 0
// rather than left as the buffer held them.
void blankFrom(const Band& b, int64_t mcu, int64_t perRow, long end) {
    const JPGCODEC* o = b.obj;
    const int64_t my = mcu / perRow, mx = mcu % perRow;
    const int64_t rowTop = my * o->mcuHeight;
    const int64_t bpp = o->bytesPerPixel;
    for (int64_t y = rowTop; y < end; ++y) {
        if (y < b.posY) continue;
        uint8_t* line = b.buffer + (y - b.posY) * b.bytesPerLine;
        const int64_t from = y < rowTop + o->mcuHeight ? mx * o->mcuWidth * bpp : 0;
        std::memset(line + from, 0, static_cast<size_t>(o->width * bpp - from));
    }
}

// The output layouts the decoded components can be written in (the rules
// of the YCbCr to RGB conversion); the places of R, G and B.
long outputPlaces(const JPGCODEC* o, int32_t places[4]) {
    places[0] = 0;
    places[1] = 1;
    places[2] = 2;
    places[3] = 0;
    if (o->components == 1) {
        if (o->bytesPerPixel != 1) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
            return -4;
        }
        return 1;
    }
    if (o->untransformed && o->bytesPerPixel == 3 && o->channelSeq <= 1) return 1;
    if ((o->bytesPerPixel != 3 && o->bytesPerPixel != 4) || o->precision != 8) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
        return -4;
    }
    return jpgGetRGBChannelSequence(o->bytesPerPixel, o->channelSeq, places);
}
}  // namespace

long jpgDecodeBand(JPGCODEC* obj, int id, uint8_t* buffer, long posY, long end,
                   long bytesPerLine) {
    const int64_t perRow = (static_cast<int64_t>(obj->width) + obj->mcuWidth - 1) / obj->mcuWidth;
    if (obj->restartInterval > 0 && perRow < 1) {
        JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d\n", id, -2);
        return -2;
    }
    JpgDecoderKernels kernels{};
    const bool vector = jpgChooseDecoderKernels(&kernels);
    Band b{obj, buffer, bytesPerLine, posY, {0, 0, 0, 0}, -1, vector ? &kernels : nullptr};
    const long layout = outputPlaces(obj, b.places);
    if (layout != 1) return layout;
    const int64_t rowFirst = posY / obj->mcuHeight;
    const int64_t rowEnd = (end + obj->mcuHeight - 1) / obj->mcuHeight;
    const long r = obj->restartInterval > 0 ? decodeRestart(b, rowFirst, rowEnd, perRow)
                                            : decodeContinuous(b, rowFirst, rowEnd, perRow);
    if (b.stoppedAt >= 0) blankFrom(b, b.stoppedAt, perRow, end);
    return r;
}
