// Header facts of a JPEG through the own parser, without an id.
#include "../codec/codec_interface.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "facade.h"
#include "facade_trace.h"

namespace {
// Reads the header facts of a JPEG held in memory into the caller's variables without handing out
// an image id. The public function logs its arguments and calls the function of the same name in
// facadestep, which clears the outputs, checks the input and gives the output pointers to the own
// codec's parser. The parser's code is then turned into the message and status that callers see.
constexpr const char* kSrc = "./JPGJpegLib.cpp";
}

// The operations themselves; their entry and exit lines are written by
// the public operations at the end of this file.
namespace facadestep {

long jpgGetJFIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, long* plBitsPerPixel,
                         long* plWidth, long* plHeight, long* plXResolution, long* plYResolution,
                         long* plMCUCount, long* plStripCount, long* plStripMCUCount,
                         long* plMCUWidth, long* plMCUHeight, long* pStatus) {
    long* outs[] = {plBitsPerPixel, plWidth,      plHeight,        plXResolution, plYResolution,
                    plMCUCount,     plStripCount, plStripMCUCount, plMCUWidth,    plMCUHeight};
    // Clearing comes before the checks, so a call refused for a null pointer or a zero size still
    // leaves 0 in each supplied output. Null outputs are skipped, since a caller may want only
    // some of the facts.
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
    // The id pointer is null, so no id comes back that would have to be reset here. The struct
    // holds the caller's own pointers, so nothing needs copying afterwards.
    const long out = PVJPGWriteJFIF(nullptr, pJFIF, ulJFIFSize, 1, f);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    return jpgGetPVMessage(static_cast<int>(out), pStatus);
}

}  // namespace facadestep

long jpgGetJFIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, long* plBitsPerPixel,
                         long* plWidth, long* plHeight, long* plXResolution, long* plYResolution,
                         long* plMCUCount, long* plStripCount, long* plStripMCUCount,
                         long* plMCUWidth, long* plMCUHeight, long* pStatus) {
    JLOG(kSrc, 2, "In\n");
    JLOG(kSrc, 2, "In: pJFIF=%p, ulJFIFSize=%lu\n", pJFIF, ulJFIFSize);
    // The facadestep qualifier is essential: the bare name would make this function call itself
    // without end.
    const long msg = facadestep::jpgGetJFIFImageInfo(pJFIF, ulJFIFSize, plBitsPerPixel, plWidth, plHeight,
                                                     plXResolution, plYResolution, plMCUCount, plStripCount,
                                                     plStripMCUCount, plMCUWidth, plMCUHeight, pStatus);
    FACADE_OUT_LONG(plBitsPerPixel);
    FACADE_OUT_LONG(plWidth);
    FACADE_OUT_LONG(plHeight);
    FACADE_OUT_LONG(plXResolution);
    FACADE_OUT_LONG(plYResolution);
    FACADE_OUT_LONG(plMCUCount);
    FACADE_OUT_LONG(plStripCount);
    FACADE_OUT_LONG(plStripMCUCount);
    FACADE_OUT_LONG(plMCUWidth);
    FACADE_OUT_LONG(plMCUHeight);
    return msg;
}
