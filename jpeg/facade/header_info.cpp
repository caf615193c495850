// Header facts of a JPEG through the own parser, without an id.
#include "../codec/codec_interface.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "facade.h"

namespace {
constexpr const char* kSrc = "./JPGJpegLib.cpp";
}

long jpgGetJFIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, long* plBitsPerPixel,
                         long* plWidth, long* plHeight, long* plXResolution, long* plYResolution,
                         long* plMCUCount, long* plStripCount, long* plStripMCUCount,
                         long* plMCUWidth, long* plMCUHeight, long* pStatus) {
    long* outs[] = {plBitsPerPixel, plWidth,      plHeight,        plXResolution, plYResolution,
                    plMCUCount,     plStripCount, plStripMCUCount, plMCUWidth,    plMCUHeight};
    for (long* p : outs)
        if (p) *p = 0;
    if (!pJFIF) {
        JLOG(kSrc, 1, "Error!!ID=0, Bad value: pJFIF=%p\n", pJFIF);
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgBadValue;
    }
    if (ulJFIFSize == 0) {
        JLOG(kSrc, 1, "Error!!ID=0, Bad value: ulJFIFSize=%lu\n", ulJFIFSize);
        jpg::putStatus(pStatus, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    JpgFacts f;
    f.bitsPerPixel = plBitsPerPixel;
    f.width = plWidth;
    f.height = plHeight;
    f.xResolution = plXResolution;
    f.yResolution = plYResolution;
    f.mcuCount = plMCUCount;
    f.stripCount = plStripCount;
    f.stripMcuCount = plStripMCUCount;
    f.mcuWidth = plMCUWidth;
    f.mcuHeight = plMCUHeight;
    const long out = PVJPGWriteJFIF(nullptr, pJFIF, ulJFIFSize, 1, f);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    return jpgGetPVMessage(static_cast<int>(out), pStatus);
}
