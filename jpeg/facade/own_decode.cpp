// A whole JPEG or one strip of it with the own codec.
#include "../codec/codec_interface.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "facade.h"
#include "facade_trace.h"

namespace {
// Decodes a JPEG with the own codec, whole or one strip per call. The call at row 0 parses the
// data under an id; calls for later rows pass that id back and fetch the stored facts instead. The
// step function then picks the output format, checks the requested rows, allocates a buffer if the
// caller has none and runs the strip decoder. An error after the parse resets the codec object and
// clears the caller's id, so a failed strip sequence has to start again from row 0.
constexpr const char* kSrc = "./JPGJpegLib.cpp";

// What the strip decoder is told to produce: bits per output pixel and the channel order code,
// which is 0 for gray.
struct OutputFormat {
    long bits;
    long seq;
};

// An 8-bit JPEG stays 8-bit whatever order is wanted. Otherwise the order decides the depth: 5
// gives {32, 5}, 3 gives {24, 3}, and a code without a case, such as 0, falls back to {24, 1}.
OutputFormat outputFormat(long jpegBits, long wanted) {
    if (jpegBits == 8) return {8, 0};
    switch (wanted) {
        case 2: return {32, 2};
        case 4: return {32, 4};
        case 5: return {32, 5};
        case 3: return {24, 3};
        default: return {24, 1};
    }
}

// Accepts null because the two resolution outputs are optional in jpgDecoder.
void put(long* p, long v) {
    if (p) *p = v;
}

// Drops an id whose object the own codec has released, so that the byte
// never names an id that another image may hold by now.
void syncId(BYTE* pbyImageId, int32_t id) {
    *pbyImageId = jpgCodecObject(id) ? static_cast<BYTE>(id) : 0;
}
}  // namespace

// The operations themselves; their entry and exit lines are written by
// the public operations at the end of this file.
namespace facadestep {

long jpgDecoder(BYTE* pbyImageId, const void* pJFIF, void** pImage, unsigned long ulJFIFSize,
                long lPosY, long lStripLines, long lRGBChannelSeq, long* plBitsPerPixel,
                long* plWidth, long* plHeight, long* plBytesPerLine, long* plXResolution,
                long* plYResolution, long* pStatus) {
    const int idForLog = pbyImageId ? *pbyImageId : 0;
    if (!pbyImageId || !pJFIF || !pImage || !plBitsPerPixel || !plWidth || !plHeight || !plBytesPerLine) {
        JLOG(kSrc, 1, "Error!!ID=%d, Bad value: pJFIF=%p, pImage=%p\n", idForLog, pJFIF,
             static_cast<void*>(pImage));
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgBadValue;
    }
    // The data pointer and a non-zero size are required for later strips too, although only the
    // call at row 0 reads them. These early refusals leave the id as it was, so a strip sequence
    // in progress survives a bad call.
    if (lStripLines < 0 || lPosY < 0 || ulJFIFSize == 0) {
        JLOG(kSrc, 1, "Error!!ID=%d, Bad value: ulJFIFSize=%lu, lPosY=%ld\n", idForLog, ulJFIFSize, lPosY);
        JLOG(kSrc, 1, "Error!!ID=%d, Bad value: lStripLines=%ld\n", idForLog, lStripLines);
        jpg::putStatus(pStatus, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    int32_t id = *pbyImageId;
    long bits = 0, width = 0, height = 0, xRes = 0, yRes = 0;
    JpgFacts facts;
    facts.bitsPerPixel = &bits;
    facts.width = &width;
    facts.height = &height;
    facts.xResolution = &xRes;
    facts.yResolution = &yRes;
    // Row 0 starts a page and parses the data. A later row depends on the object behind the id, so
    // the caller must pass back the byte it received from the previous strip.
    long out = lPosY == 0 ? PVJPGWriteJFIF(&id, pJFIF, ulJFIFSize, 0, facts) : PVJPGGetJFIFInfo(&id, facts);
    long status = 0;
    long msg = jpgGetPVMessage(static_cast<int>(out), &status);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    // Each return below goes through this, so none can leave without writing the status.
    auto finish = [&](long m, long st) {
        jpg::putStatus(pStatus, st);
        return m;
    };
    // Only code 1 counts as success. Another code that maps to message 0 is still refused, and is
    // reported as kMsgDamaged with kStWrongSequence.
    if (msg != 0 || out != 1) {
        PVJPGResetJpeg(&id);
        *pbyImageId = 0;
        return finish(msg != 0 ? msg : jpg::kMsgDamaged, msg != 0 ? status : jpg::kStWrongSequence);
    }
    *pbyImageId = static_cast<BYTE>(id);
    const OutputFormat fmt = outputFormat(bits, lRGBChannelSeq);
    // Rounded up to whole bytes, using the output depth and not that of the JPEG: 101 pixels at 24
    // bits give (2424 + 7) >> 3 = 303. The value is used only after the range check below.
    const long bpl = (fmt.bits * width + 7) >> 3;
    if ((bits != 8 && bits != 24 && bits != 32) || width < 1 || width > 65535 || height < 1 || height > 65535) {
        JLOG(kSrc, 1, "Error!!ID=%d, Wrong Jpeg calling sequence.\n", id);
        PVJPGResetJpeg(&id);
        *pbyImageId = 0;
        return finish(jpg::kMsgDamaged, jpg::kStWrongSequence);
    }
    // Written before the row checks, so a call that asks for rows past the end, or for a bad strip
    // height, still learns the geometry.
    put(plBitsPerPixel, fmt.bits);
    put(plWidth, width);
    put(plHeight, height);
    put(plBytesPerLine, bpl);
    put(plXResolution, xRes);
    put(plYResolution, yRes);
    // Nothing is left to decode at or below the last row: the call succeeds without touching the
    // image buffer, and the id stays held.
    if (lPosY >= height) return finish(jpg::kMsgOk, status);

    const bool whole = lStripLines == 0 || lStripLines >= height;
    // A whole image must start at row 0, and a strip that ends above the bottom must be a multiple
    // of 16 lines. With height 100, 10 lines at row 80 are refused because 90 < 100, while 10
    // lines at row 90 pass.
    if ((whole && lPosY != 0) || (!whole && lPosY + lStripLines < height && lStripLines % 16 != 0)) {
        JLOG(kSrc, 1, "Error!!ID=%d, Wrong Jpeg decoding lines: lPosY=%ld, lStripLines=%ld\n", id, lPosY,
             lStripLines);
        PVJPGResetJpeg(&id);
        *pbyImageId = 0;
        return finish(jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    // The last strip is cut to what remains: height 100, row 96 and 16 lines asked give 4. A
    // caller's buffer must hold this many lines of bpl bytes.
    const long lines = whole ? height : (lStripLines < height - lPosY ? lStripLines : height - lPosY);
    // Remembers who owns the buffer, so that a decoder error frees only one allocated here and
    // never the caller's.
    bool allocated = false;
    // A buffer of the library's own: the pad byte of 32-bit pixels starts 0;
    // every other byte is written by the decoder.
    if (!*pImage) {
        uint64_t bytes = 0;
        if (!jpg::sizeProduct(static_cast<uint64_t>(bpl), static_cast<uint64_t>(lines), &bytes) ||
            !(*pImage = AllocateMemory(nullptr, bytes, fmt.bits == 32 ? jpg::kAllocZero : 0))) {
            JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d, Allocate size: %lu\n", id, -9,
                 static_cast<unsigned long>(bytes));
            PVJPGResetJpeg(&id);
            *pbyImageId = 0;
            return finish(jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
        allocated = true;
    }
    out = PVJPGJpegDecoderStrip(&id, *pImage, fmt.bits, static_cast<unsigned long>(fmt.seq), lPosY,
                                lines, static_cast<unsigned long>(bpl));
    msg = jpgGetPVMessage(static_cast<int>(out), &status);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    if (msg != 0) {
        if (allocated) {
            jpgFreeCallerMemory(*pImage);
            *pImage = nullptr;
        }
        PVJPGResetJpeg(&id);
        *pbyImageId = 0;
        return finish(msg, status);
    }
    // Needed on success only, as the error exits have already cleared the byte.
    syncId(pbyImageId, id);
    return finish(msg, status);
}

}  // namespace facadestep

long jpgDecoder(BYTE* pbyImageId, const void* pJFIF, void** pImage, unsigned long ulJFIFSize,
                long lPosY, long lStripLines, long lRGBChannelSeq, long* plBitsPerPixel,
                long* plWidth, long* plHeight, long* plBytesPerLine, long* plXResolution,
                long* plYResolution, long* pStatus) {
    JLOG(kSrc, 2, "In\n");
    JLOG(kSrc, 2, "In: pbyImageId=%p, pbyImageId[0]=%d\n", static_cast<void*>(pbyImageId),
         pbyImageId ? *pbyImageId : 0);
    JLOG(kSrc, 2, "In: pJFIF=%p, ulJFIFSize=%lu\n", pJFIF, ulJFIFSize);
    // The lines here run before any check, so a possibly null pImage is read through pointee.
    JLOG(kSrc, 2, "In: pImage=%p, pImage[0]=%p\n", static_cast<void*>(pImage), jpgtrace::pointee(pImage));
    JLOG(kSrc, 2, "In: lPosY=%ld, lStripLines=%ld\n", lPosY, lStripLines);
    JLOG(kSrc, 2, "In: lRGBChannelSeq=%ld\n", lRGBChannelSeq);
    const long msg = facadestep::jpgDecoder(pbyImageId, pJFIF, pImage, ulJFIFSize, lPosY, lStripLines,
                                            lRGBChannelSeq, plBitsPerPixel, plWidth, plHeight, plBytesPerLine,
                                            plXResolution, plYResolution, pStatus);
    if (pbyImageId) JLOG(kSrc, 2, "Out: pbyImageId[0]=%d\n", *pbyImageId);
    if (pImage) JLOG(kSrc, 2, "Out: pImage[0]=%p\n", *pImage);
    FACADE_OUT_LONG(plBitsPerPixel);
    FACADE_OUT_LONG(plWidth);
    FACADE_OUT_LONG(plHeight);
    FACADE_OUT_LONG(plBytesPerLine);
    FACADE_OUT_LONG(plXResolution);
    FACADE_OUT_LONG(plYResolution);
    return msg;
}
