/*
 * Finds the document's rectangle on a page without holding the whole page at once. Strips of up to
 * 128 lines are pulled through the caller's reader and added to shared row and column counters.
 * Only after the last strip are the counters turned into edges, columns for x and rows for y. A
 * failure in any step ends the pass with a nonzero message.
 */
#include "document_detection.h"

#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "area_detection.h"
#include "crop_types.h"

namespace {
using jpgcrop::kSrc;
}

long detectDocument(const DetectionInput& in, const StripReader& read, CropGeometry* g, long* status) {
    long t = 1;
    double u = 0.8;
    detectionConstants(in.yRes, &t, &u);
    DetectionCounters counters;
    if (!counters.allocate(in.width, in.height)) {
        JLOG(kSrc, 1, "Error!!Memory allocated failed, size=%lu\n",
             static_cast<unsigned long>((in.height + 2 * in.width + 96) * 4));
        jpg::putStatus(status, jpg::kStNoMemory);
        return jpg::kMsgNoMemory;
    }
    for (long y0 = 0; y0 < in.height; y0 += jpgcrop::kStripLines) {
        long n = jpgcrop::kStripLines;
        if (y0 + n > in.height) n = in.height - y0;
        long stride = 0, msg = 0;
        const uint8_t* lines = read(y0, n, &stride, &msg, status);
        if (!lines) return msg ? msg : jpg::kMsgBadValue;
        // Rounded up to a multiple of 16: a 200-line page ends with a strip of 72 lines, passed on
        // as 80.
        const long lineCount = (n + 15) / 16 * 16;
        const int r = jpgPositionHistogram(lines, 8, in.channels, in.channelSeq, in.width, in.height, stride,
                                           in.xRes, in.yRes, y0, lineCount, t, counters.columns(), counters.rows(),
                                           counters.background());
        if (r < 1) {
            JLOG(kSrc, 1, "Error!!Failed: Msg=%d\n", r);
            jpg::putStatus(status, jpg::kStWrongSequence);
            return jpg::kMsgDamaged;
        }
    }
    const int a = jpgGetPosition(counters.columns(), in.width, t, static_cast<long>(in.xRes * u + 0.5), in.xRes,
                                 &g->x1, &g->x2);
    const int b = jpgGetPosition(counters.rows(), in.height, t, static_cast<long>(in.yRes * u + 0.5), in.yRes,
                                 &g->y1, &g->y2);
    // Both axes must succeed; when both fail, the log shows the column result.
    if (a < 1 || b < 1) {
        JLOG(kSrc, 1, "Error!!Failed: nMsg=%d\n", a < 1 ? a : b);
        jpg::putStatus(status, jpg::kStWrongSequence);
        return jpg::kMsgDamaged;
    }
    return 0;
}
