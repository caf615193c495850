// Whole raw image to one JFIF with the own codec.
#include <cstring>

#include "../codec/codec_interface.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "facade.h"
#include "facade_trace.h"

namespace {
// Compresses one raw image to a complete JFIF with the own codec. The public function logs and
// forwards to the facadestep function, which splits lQuality into sampling and quality and checks
// the arguments. The codec then encodes under a temporary id and reports the size, after which the
// result is read into the caller's buffer or a new one. That id lives for one call and is reset
// once encoding was attempted, whether it worked or not.
constexpr const char* kSrc = "./JPGJpegLib.cpp";
}

// The operations themselves; their entry and exit lines are written by
// the public operations at the end of this file.
namespace facadestep {

long jpgEncoder(const void* pImage, void** pJFIF, long lCompactMode, long lQuality,
                long lBitsPerPixel, long lChannelSeq, long lWidth, long lHeight,
                long lBytesPerLine, long lXResolution, long lYResolution,
                unsigned long* pulJFIFSize, long* pStatus) {
    static const int kSampling[4] = {0x20, 0x00, 0x10, 0x30};
    // lQuality packs two values: bits 4 to 6 choose the sampling and the low four bits the
    // quality. 0x2A gives index 2, so sampling 0x10, and quality step 10. Indexes 4 to 7 have no
    // table entry; they become -1 and are refused below.
    const long index = (lQuality >> 4) & 7;
    const long sampling = index < 4 ? kSampling[index] : -1;
    // The refusals from here down to the encoder call leave *pulJFIFSize unchanged, so a caller
    // must look at the message before the size.
    if (lChannelSeq > 5 || lChannelSeq < 0) {
        jpg::putStatus(pStatus, jpg::kStUnsupportedField);
        return jpg::kMsgNotSupported;
    }
    if (!pulJFIFSize) {
        JLOG(kSrc, 1, "Error!!Bad value\n");
        return jpg::kMsgBadValue;
    }
    if (!pImage || !pJFIF) {
        JLOG(kSrc, 1, "Error!!Bad value: pImage=%p, pJFIF=%p\n", pImage, static_cast<void*>(pJFIF));
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgBadValue;
    }
    // Lines may be longer than the pixels need, but not shorter: 100 pixels at 24 bits need at
    // least 300 bytes.
    if (lWidth < 1 || lHeight < 1 || lBytesPerLine < lWidth * lBitsPerPixel / 8) {
        JLOG(kSrc, 1, "Error!!Bad value: lWidth=%ld, lHeight=%ld, lBytesPerLine=%ld\n", lWidth, lHeight,
             lBytesPerLine);
        jpg::putStatus(pStatus, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    // Spreads the steps 0 to 15 over 20 to 98 in integer arithmetic: step 10 gives 780 / 15 + 20 =
    // 72.
    const long quality = (lQuality & 0xF) * 78 / 15 + 20;
    if (sampling < 0) {
        JLOG(kSrc, 1, "Error!!Bad value: lPVJpgSampling=%ld, lPVQuality=%ld\n", sampling, quality);
        jpg::putStatus(pStatus, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) {
        JLOG(kSrc, 1, "Error!!Bad value: lBitsPerPixel=%ld\n", lBitsPerPixel);
        jpg::putStatus(pStatus, jpg::kStUnsupportedField);
        return jpg::kMsgNotSupported;
    }
    int32_t id = 0;
    unsigned long size = 0;
    // No destination is passed, because the size to allocate is known only when encoding has
    // finished.
    long out = PVJPGJpegEncoderImage(&id, pImage, lCompactMode, static_cast<unsigned long>(sampling),
                                     static_cast<unsigned long>(quality), lBitsPerPixel,
                                     static_cast<unsigned long>(lChannelSeq), lWidth, lHeight,
                                     static_cast<unsigned long>(lBytesPerLine), lXResolution,
                                     lYResolution, &size);
    long status = 0;
    long msg = jpgGetPVMessage(static_cast<int>(out), &status);
    // A good code with no data is turned into a failure, so message 0 always comes with a size
    // above 0.
    if (msg == 0 && size == 0) {
        msg = jpg::kMsgFailure;
        status = jpg::kStWrongArgument;
    }
    if (msg == 0) {
        bool allocatedHere = false;
        // A caller's buffer must be large enough for the whole JFIF, as no capacity is passed in.
        // A buffer allocated here gets kJpgOutputSlack bytes beyond the data.
        if (!*pJFIF) {
            *pJFIF = AllocateMemory(nullptr, size + kJpgOutputSlack, 0);
            if (!*pJFIF) {
                JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %lu\n", -9, size + kJpgOutputSlack);
                msg = jpg::kMsgNoMemory;
                status = jpg::kStNoMemory;
            }
            allocatedHere = true;
        }
        if (msg == 0) {
            out = PVJPGReadJFIF(&id, *pJFIF, size);
            msg = jpgGetPVMessage(static_cast<int>(out), &status);
            // Only a buffer made in this call is freed. Its pointer is cleared too, or the caller
            // would be left with a dangling one.
            if (msg != 0 && allocatedHere) {
                jpgFreeCallerMemory(*pJFIF);
                *pJFIF = nullptr;
            }
        }
    }
    *pulJFIFSize = msg == 0 ? size : 0;
    // Must stay after the read above, which takes the data from the object behind this id.
    PVJPGResetJpeg(&id);
    jpg::putStatus(pStatus, status);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    return msg;
}

}  // namespace facadestep

long jpgEncoder(const void* pImage, void** pJFIF, long lCompactMode, long lQuality,
                long lBitsPerPixel, long lChannelSeq, long lWidth, long lHeight,
                long lBytesPerLine, long lXResolution, long lYResolution,
                unsigned long* pulJFIFSize, long* pStatus) {
    JLOG(kSrc, 2, "In\n");
    JLOG(kSrc, 2, "In: pImage=%p\n", pImage);
    JLOG(kSrc, 2, "In: pJFIF=%p, pJFIF[0]=%p\n", static_cast<void*>(pJFIF), jpgtrace::pointee(pJFIF));
    JLOG(kSrc, 2, "In: lCompactMode=%ld\n", lCompactMode);
    JLOG(kSrc, 2, "In: lQuality=%ld\n", lQuality);
    JLOG(kSrc, 2, "In: lBitsPerPixel=%ld\n", lBitsPerPixel);
    JLOG(kSrc, 2, "In: lChannelSeq=%ld\n", lChannelSeq);
    JLOG(kSrc, 2, "In: lWidth=%ld, lHeight=%ld, lBytesPerLine=%ld\n", lWidth, lHeight, lBytesPerLine);
    JLOG(kSrc, 2, "In: lXResolution=%ld, lYResolution=%ld\n", lXResolution, lYResolution);
    JLOG(kSrc, 2, "In: pulJFIFSize=%p\n", static_cast<void*>(pulJFIFSize));
    const long msg = facadestep::jpgEncoder(pImage, pJFIF, lCompactMode, lQuality, lBitsPerPixel, lChannelSeq,
                                            lWidth, lHeight, lBytesPerLine, lXResolution, lYResolution,
                                            pulJFIFSize, pStatus);
    // The step reports null pointers as an error and returns normally, so they have to be tested
    // again before they are read here.
    if (pJFIF) JLOG(kSrc, 2, "Out: pJFIF[0]=%p\n", *pJFIF);
    if (pulJFIFSize) JLOG(kSrc, 2, "Out: pulJFIFSize[0]=%lu\n", *pulJFIFSize);
    return msg;
}
