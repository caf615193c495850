// Own-codec decoding: parsing a JPEG (header facts only, or opened under an
// id) and decoding it in bands that come in order from line 0.
#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "codec_interface.h"
#include "codec_trace.h"
#include "decoder.h"

namespace {
// Opens JPEGs under an id and decodes them band by band. Each public routine at global scope logs
// its arguments, calls the routine of the same name in codecstep and logs the result.
// PVJPGWriteJFIF builds an object and hands it to the id table; the strip routine looks it up
// there, checks the band, passes it to jpgDecodeBand and moves nextBandLine on. Because both
// scopes share names, calls from codecstep to the public routines carry a leading ::.
constexpr const char* kSrc = "./JPGJpeg.cpp";

void writeFacts(const JPGCODEC* o, const JpgFacts& out) {
    auto put = [](long* p, long v) {
        if (p) *p = v;
    };
    // Three components of 8 bits give 24; this describes the stored image, not the pixel layout a
    // caller later asks for.
    put(out.bitsPerPixel, static_cast<long>(o->components) * o->precision);
    put(out.width, o->width);
    put(out.height, o->height);
    put(out.xResolution, o->xRes);
    put(out.yResolution, o->yRes);
    long mcus = 0;
    // Partial MCUs at the right and bottom edges count as whole ones: 100x50 pixels in 16x16 MCUs
    // give 7 * 4 = 28. The test keeps a zero MCU size from dividing.
    if (o->mcuWidth > 0 && o->mcuHeight > 0)
        mcus = static_cast<long>((o->width + o->mcuWidth - 1) / o->mcuWidth) *
               ((o->height + o->mcuHeight - 1) / o->mcuHeight);
    put(out.mcuCount, mcus);
    put(out.stripCount, o->segCount > 0 ? o->segCount : 0);
    put(out.stripMcuCount, o->restartInterval > 0 ? o->restartInterval : 0);
    put(out.mcuWidth, o->mcuWidth);
    put(out.mcuHeight, o->mcuHeight);
}

// For objects that are not in the id table; one that is there goes through PVJPGResetJpeg instead.
void freeObject(JPGCODEC* o) {
    jpgResetJpeg(o);
    FreeMemoryInternal(o);
}

// Ends decoding under the id and returns the code, so that a check can fail in one statement. The
// id is logged before the reset, which receives the pointer to it.
long failRelease(int32_t* id, long code) {
    JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %ld\n", id ? *id : 0, code);
    PVJPGResetJpeg(id);
    return code;
}
}  // namespace

// The routines themselves; their entry and exit lines are written by the
// public routines at the end of this file.
namespace codecstep {

long PVJPGWriteJFIF(int32_t* pnJPGImageId, const void* pJFIF, unsigned long ulJFIFSize,
                    int nDoReadInfoOnly, const JpgFacts& out) {
    // Reading the facts alone needs no id, so a null pointer is refused only when the image is to
    // be opened.
    if (!nDoReadInfoOnly && !pnJPGImageId) return -2;
    if (!pJFIF || ulJFIFSize == 0) return -2;
    // The memory must be zeroed, because jpgResetJpeg frees the object's pointers before it sets
    // the defaults.
    JPGCODEC* obj = static_cast<JPGCODEC*>(AllocateMemoryInternal(nullptr, sizeof(JPGCODEC), jpg::kAllocZero));
    if (!obj) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %d\n", -9, 224);
        return -9;
    }
    jpgResetJpeg(obj);
    long r = jpgReadJFIFInfo(obj, static_cast<const uint8_t*>(pJFIF), ulJFIFSize, nDoReadInfoOnly);
    if (r == 1) writeFacts(obj, out);
    // The facts are already copied out, so the object can go; the caller's id is left untouched on
    // this path.
    if (nDoReadInfoOnly) {
        freeObject(obj);
        return r;
    }
    // A JPEG that fails to parse also resets the id the caller passed in, not just the new object.
    if (r != 1) {
        freeObject(obj);
        ::PVJPGResetJpeg(pnJPGImageId);
        return r;
    }
    r = ::jpgAssignImageId(pnJPGImageId);
    if (r != 1) {
        freeObject(obj);
        return r;
    }
    // From here the id table holds the object, and it must no longer be freed directly.
    jpgSetCodecObject(*pnJPGImageId, obj);
    return 1;
}

long PVJPGGetJFIFInfo(int32_t* pnJPGImageId, const JpgFacts& out) {
    if (!pnJPGImageId) return -2;
    // An id below 1 gives -6, while a valid-looking id without an object gives -2.
    if (*pnJPGImageId < 1) return -6;
    if (!out.bitsPerPixel || !out.width || !out.height) return -2;
    JPGCODEC* obj = jpgCodecObject(*pnJPGImageId);
    if (!obj) return -2;
    writeFacts(obj, out);
    return 1;
}

long PVJPGJpegDecoderStrip(int32_t* pnJPGImageId, void* pBuffer, long lImgBitsPerPixel,
                           unsigned long lImgChannelSeq, long lPosY, long lLinesNum,
                           unsigned long lBytesPerLine) {
    if (!pnJPGImageId) return -2;
    // From this check on, each refused argument releases the id, so a caller can't correct the
    // call and retry without opening the JPEG again.
    if ((lImgBitsPerPixel != 8 && lImgBitsPerPixel != 24 && lImgBitsPerPixel != 32) || lImgChannelSeq > 5)
        return failRelease(pnJPGImageId, -2);
    JPGCODEC* obj = jpgCodecObject(*pnJPGImageId);
    if (!obj || !obj->segHead) return failRelease(pnJPGImageId, -6);
    obj->bytesPerPixel = static_cast<int32_t>(lImgBitsPerPixel / 8);
    obj->channelSeq = static_cast<uint32_t>(lImgChannelSeq);
    // Colour output with sequence 0 falls back to 1; for 8-bit output the value is kept as given.
    if (obj->bytesPerPixel > 1 && (lImgChannelSeq < 1 || lImgChannelSeq > 5)) obj->channelSeq = 1;
    if (!pBuffer) return failRelease(pnJPGImageId, -2);
    // Padding is allowed but a short line is not: 100 pixels at 24 bits need at least 300 bytes.
    if (lBytesPerLine < static_cast<unsigned long>(obj->bytesPerPixel) * static_cast<unsigned long>(obj->width))
        return failRelease(pnJPGImageId, -2);
    if (lPosY < 0 || lPosY > obj->height - 1) return failRelease(pnJPGImageId, -2);
    const bool endsEarly = lPosY + lLinesNum < obj->height;
    if (lLinesNum < 0 || lLinesNum > obj->height || (endsEarly && lLinesNum % 16 != 0))
        return failRelease(pnJPGImageId, -2);
    // Bands continue where the last one ended: the decoder's position in the
    // entropy-coded data only fits that line, and a band that started off an
    // MCU row would be written past its buffer.
    if (lPosY != obj->nextBandLine || lPosY % obj->mcuHeight != 0) return failRelease(pnJPGImageId, -2);
    if (obj->restartInterval > 0 && (obj->width + obj->mcuWidth - 1) / obj->mcuWidth < 1)
        return failRelease(pnJPGImageId, -2);
    const long end = lPosY + lLinesNum < obj->height ? lPosY + lLinesNum : obj->height;
    const long r = jpgDecodeBand(obj, *pnJPGImageId, static_cast<uint8_t*>(pBuffer), lPosY, end,
                                 static_cast<long>(lBytesPerLine));
    // Must come before the reset below, after which obj may no longer be used.
    obj->nextBandLine = static_cast<int32_t>(end);
    // The last band releases the object as a failure does. A caller that stops earlier still holds
    // the id and has to reset it.
    if (r != 1 || end >= obj->height) {
        if (r != 1) JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %ld\n", *pnJPGImageId, r);
        ::PVJPGResetJpeg(pnJPGImageId);
    }
    return r;
}

long PVJPGJpegDecoder(int32_t* pnJPGImageId, void* pBuffer, long lImgBitsPerPixel,
                      unsigned long lImgChannelSeq, unsigned long lBytesPerLine) {
    if (!pnJPGImageId) return -2;
    JPGCODEC* obj = jpgCodecObject(*pnJPGImageId);
    if (!obj) return -6;
    return ::PVJPGJpegDecoderStrip(pnJPGImageId, pBuffer, lImgBitsPerPixel, lImgChannelSeq, 0,
                                 obj->height, lBytesPerLine);
}

}  // namespace codecstep

long PVJPGWriteJFIF(int32_t* pnJPGImageId, const void* pJFIF, unsigned long ulJFIFSize,
                    int nDoReadInfoOnly, const JpgFacts& out) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pJFIF=%p\n", pJFIF);
    JLOG(kSrc, 3, "In: ulJFIFSize=%lu\n", ulJFIFSize);
    JLOG(kSrc, 3, "In: nDoReadInfoOnly=%d\n", nDoReadInfoOnly);
    const long r = codecstep::PVJPGWriteJFIF(pnJPGImageId, pJFIF, ulJFIFSize, nDoReadInfoOnly, out);
    CODEC_OUT_FACTS(r, out);
    CODEC_OUT(r);
    return r;
}

long PVJPGGetJFIFInfo(int32_t* pnJPGImageId, const JpgFacts& out) {
    CODEC_IN_ID();
    const long r = codecstep::PVJPGGetJFIFInfo(pnJPGImageId, out);
    CODEC_OUT_FACTS(r, out);
    CODEC_OUT(r);
    return r;
}

long PVJPGJpegDecoderStrip(int32_t* pnJPGImageId, void* pBuffer, long lImgBitsPerPixel,
                           unsigned long lImgChannelSeq, long lPosY, long lLinesNum,
                           unsigned long lBytesPerLine) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pBuffer=%p\n", pBuffer);
    JLOG(kSrc, 3, "In: lImgBitsPerPixel=%ld\n", lImgBitsPerPixel);
    JLOG(kSrc, 3, "In: lImgChannelSeq=%lu\n", lImgChannelSeq);
    JLOG(kSrc, 3, "In: lPosY=%ld\n", lPosY);
    JLOG(kSrc, 3, "In: lLinesNum=%ld\n", lLinesNum);
    JLOG(kSrc, 3, "In: lBytesPerLine=%lu\n", lBytesPerLine);
    const long r = codecstep::PVJPGJpegDecoderStrip(pnJPGImageId, pBuffer, lImgBitsPerPixel, lImgChannelSeq, lPosY,
                                                    lLinesNum, lBytesPerLine);
    CODEC_OUT(r);
    return r;
}

long PVJPGJpegDecoder(int32_t* pnJPGImageId, void* pBuffer, long lImgBitsPerPixel,
                      unsigned long lImgChannelSeq, unsigned long lBytesPerLine) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pBuffer=%p\n", pBuffer);
    JLOG(kSrc, 3, "In: lImgBitsPerPixel=%ld\n", lImgBitsPerPixel);
    JLOG(kSrc, 3, "In: lImgChannelSeq=%lu\n", lImgChannelSeq);
    JLOG(kSrc, 3, "In: lBytesPerLine=%lu\n", lBytesPerLine);
    const long r = codecstep::PVJPGJpegDecoder(pnJPGImageId, pBuffer, lImgBitsPerPixel, lImgChannelSeq, lBytesPerLine);
    CODEC_OUT(r);
    return r;
}
