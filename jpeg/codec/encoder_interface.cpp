// Own-codec encoding: set-up under an id, bands in order from line 0, and
// read-out of the finished JFIF (which releases the id).
#include <cstring>

#include "../runtime/channel_sequence.h"
#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "codec_interface.h"
#include "codec_trace.h"
#include "encoder.h"

namespace {
// Takes an image from set-up to finished JFIF under an id the caller holds: PVJPGJpegEncoder binds
// a codec object to the id, PVJPGWriteStrip encodes bands and builds the JFIF after the last one,
// and PVJPGReadJFIF copies it out and releases the id. PVJPGWriteImage and PVJPGJpegEncoderImage
// are shortcuts over these steps. State between calls lives in the object found through the id,
// and 1 means success. The public routines log arguments and result around their codecstep twins.
constexpr const char* kSrc = "./JPGJpeg.cpp";

// Reads *id for the log before the reset, and hands the code back so that a caller can release and
// return in one statement.
long failRelease(int32_t* id, long code) {
    JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %ld\n", id ? *id : 0, code);
    PVJPGResetJpeg(id);
    return code;
}

// Lets through sampling 0, 0x10, 0x20 and 0x30, the two bits jpgSetupEncoder turns into doubled
// luma; 0x11, for one, keeps bit 0 after the mask and is refused.
bool badSamplingOrQuality(unsigned long sampling, unsigned long quality) {
    return (sampling & ~0x30ul) != 0 || quality > 100;
}

// Only upper limits are tested for the size; zero and negative values are left to the callers,
// which answer them with -2 and differ on height 0.
bool badFormat(long bits, unsigned long seq, long width, long height) {
    return (bits != 8 && bits != 24 && bits != 32) || seq > 5 || width >= 65536 || height >= 65536;
}
}  // namespace

// The routines themselves; their entry and exit lines are written by the
// public routines at the end of this file.
namespace codecstep {

long PVJPGJpegEncoder(int32_t* pnJPGImageId, long lCompactMode, unsigned long lJpgSampling,
                      unsigned long lQuality, long bitsPerPixel, unsigned long channelSeq,
                      long width, long height, long xResolution, long yResolution) {
    if (!pnJPGImageId) return -2;
    if (badSamplingOrQuality(lJpgSampling, lQuality)) return failRelease(pnJPGImageId, -2);
    if (badFormat(bitsPerPixel, channelSeq, width, height)) return failRelease(pnJPGImageId, -4);
    // Height 0 passes, and jpgSetupEncoder stores it as 65535.
    if (width <= 0 || height < 0) return failRelease(pnJPGImageId, -2);
    ::PVJPGResetJpeg(pnJPGImageId);
    long r = ::jpgAssignImageId(pnJPGImageId);
    if (r != 1) return r;
    const int32_t id = *pnJPGImageId;
    JPGCODEC* obj = jpgCodecObject(id);
    // An object already bound to the id is used again. A new one is asked for zeroed, since
    // allocTable in encoder_setup.cpp takes a non-null table pointer as already allocated.
    if (!obj) {
        obj = static_cast<JPGCODEC*>(AllocateMemoryInternal(nullptr, sizeof(JPGCODEC), jpg::kAllocZero));
        if (!obj) {
            JLOG(kSrc, 1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, -9, 224);
            return failRelease(pnJPGImageId, -9);
        }
        // Bound before set-up, so that a failure below can be released through the id alone.
        jpgSetCodecObject(id, obj);
    }
    jpgResetJpeg(obj);
    obj->compact = lCompactMode != 0;
    r = jpgSetupEncoder(obj, id, static_cast<uint32_t>(lJpgSampling), static_cast<uint32_t>(lQuality),
                        bitsPerPixel, static_cast<uint32_t>(channelSeq), width, height, xResolution,
                        yResolution);
    if (r != 1) return failRelease(pnJPGImageId, r);
    return 1;
}

// Encodes one band. A failure past the null test on the id releases the whole encoding, so the
// caller has to start again from PVJPGJpegEncoder.
long PVJPGWriteStrip(int32_t* pnJPGImageId, const void* pBuffer, long lPosY, long lLinesNum,
                     unsigned long lBytesPerLine, unsigned long* pulJFIFSize) {
    if (!pnJPGImageId) return -2;
    JPGCODEC* obj = jpgCodecObject(*pnJPGImageId);
    // The first band clears the size, successful middle bands do not touch it and the last one
    // sets it.
    if (obj && pulJFIFSize && lPosY <= 0) *pulJFIFSize = 0;
    auto fail = [&](long code) {
        if (pulJFIFSize) *pulJFIFSize = 0;
        return failRelease(pnJPGImageId, code);
    };
    if (!obj) return fail(-6);
    if (obj->width < 1 || obj->width > 65535 || obj->height < 1 || obj->height > 65535) return fail(-4);
    if (!pBuffer) return fail(-2);
    if (lPosY < 0 || lPosY > obj->height - 1) return fail(-2);
    // A band that stops short of the last line needs a multiple of 16 lines, the tallest MCU, so
    // that no MCU row is split. With height 40, bands of 16, 16 and 8 pass: 32 + 8 reaches the
    // end, so the 8 is not tested. A first band of 8 gives -2.
    const bool endsEarly = lPosY + lLinesNum < obj->height;
    if (lLinesNum < 0 || lLinesNum > obj->height || (endsEarly && lLinesNum % 16 != 0)) return fail(-2);
    if (!pulJFIFSize) return fail(-2);
    int32_t places[4];
    long r = jpgGetRGBChannelSequence(obj->bytesPerPixel, obj->channelSeq, places);
    if (r != 1) return fail(r);
    // Also null once the last band is done, so one more band after it gives -6 and releases the id
    // along with the JFIF not yet read.
    if (!obj->segHead) return fail(-6);
    // 24-bit pixels 100 wide need at least 300 bytes a line; a larger value allows for padded
    // lines.
    if (lBytesPerLine < static_cast<unsigned long>(obj->bytesPerPixel) * static_cast<unsigned long>(obj->width))
        return fail(-2);
    r = jpgEncodeBand(obj, *pnJPGImageId, static_cast<const uint8_t*>(pBuffer), lPosY, lLinesNum,
                      static_cast<long>(lBytesPerLine));
    if (r != 1) return fail(r);
    if (lPosY + lLinesNum >= obj->height) {
        r = jpgWriteJFIFInfo(obj);
        if (r != 1) return fail(r);
        *pulJFIFSize = obj->jfifSize;
        // The JFIF is complete by now and stays in the object for PVJPGReadJFIF.
        jpgFreeECS(obj->segHead);
        obj->segHead = obj->segTail = nullptr;
        obj->segCount = 0;
    }
    return 1;
}

long PVJPGWriteImage(int32_t* pnJPGImageId, const void* pBuffer, unsigned long lBytesPerLine,
                     unsigned long* pulJFIFSize) {
    if (!pnJPGImageId) return -2;
    // Without an object the line count is 0, and PVJPGWriteStrip answers -6 before it looks at the
    // count. After a set-up with height 0 the count is 65535, and the buffer must hold that many
    // lines.
    JPGCODEC* obj = jpgCodecObject(*pnJPGImageId);
    return ::PVJPGWriteStrip(pnJPGImageId, pBuffer, 0, obj ? obj->height : 0, lBytesPerLine, pulJFIFSize);
}

long PVJPGJpegEncoderImage(int32_t* pnJPGImageId, const void* pBuffer, long lCompactMode,
                           unsigned long lJpgSampling, unsigned long lQuality, long bitsPerPixel,
                           unsigned long channelSeq, long width, long height,
                           unsigned long lBytesPerLine, long xResolution, long yResolution,
                           unsigned long* pulJFIFSize) {
    if (pulJFIFSize) *pulJFIFSize = 0;
    // These checks come before the id is touched, so a refused call leaves an encoding already
    // held under it alone; PVJPGJpegEncoder would release it.
    if (!pnJPGImageId || !pBuffer || badSamplingOrQuality(lJpgSampling, lQuality)) return -2;
    if (badFormat(bitsPerPixel, channelSeq, width, height)) return -4;
    if (width <= 0 || height <= 0 || !pulJFIFSize) return -2;
    long r = ::PVJPGJpegEncoder(pnJPGImageId, lCompactMode, lJpgSampling, lQuality, bitsPerPixel,
                              channelSeq, width, height, xResolution, yResolution);
    if (r == 1) r = ::PVJPGWriteImage(pnJPGImageId, pBuffer, lBytesPerLine, pulJFIFSize);
    // Also covers a failed jpgAssignImageId, which PVJPGJpegEncoder returns without a release.
    if (r != 1) {
        ::PVJPGResetJpeg(pnJPGImageId);
        *pulJFIFSize = 0;
    }
    return r;
}

// Gives one chance to read: the id is released on success and also when the buffer is missing or
// too small, so size it from what the last band reported.
long PVJPGReadJFIF(int32_t* pnJPGImageId, void* pJFIF, unsigned long ulJFIFSize) {
    if (!pnJPGImageId) return -2;
    JPGCODEC* obj = jpgCodecObject(*pnJPGImageId);
    long r = 1;
    if (!obj || !obj->jfif || obj->jfifSize == 0) r = -6;
    else if (!pJFIF || ulJFIFSize < obj->jfifSize) r = -2;
    else std::memcpy(pJFIF, obj->jfif, obj->jfifSize);
    ::PVJPGResetJpeg(pnJPGImageId);
    return r;
}

}  // namespace codecstep

long PVJPGJpegEncoder(int32_t* pnJPGImageId, long lCompactMode, unsigned long lJpgSampling,
                      unsigned long lQuality, long bitsPerPixel, unsigned long channelSeq,
                      long width, long height, long xResolution, long yResolution) {
    CODEC_IN_ID();
    CODEC_IN_ENCODER_SETUP();
    JLOG(kSrc, 3, "In: xResolution=%ld\n", xResolution);
    JLOG(kSrc, 3, "In: yResolution=%ld\n", yResolution);
    // The codecstep qualifier is needed: the plain name is this function and would call itself
    // without end.
    const long r = codecstep::PVJPGJpegEncoder(pnJPGImageId, lCompactMode, lJpgSampling, lQuality, bitsPerPixel,
                                               channelSeq, width, height, xResolution, yResolution);
    CODEC_OUT(r);
    return r;
}

long PVJPGWriteStrip(int32_t* pnJPGImageId, const void* pBuffer, long lPosY, long lLinesNum,
                     unsigned long lBytesPerLine, unsigned long* pulJFIFSize) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pBuffer=%p\n", pBuffer);
    JLOG(kSrc, 3, "In: lPosY=%ld\n", lPosY);
    JLOG(kSrc, 3, "In: lLinesNum=%ld\n", lLinesNum);
    JLOG(kSrc, 3, "In: lBytesPerLine=%lu\n", lBytesPerLine);
    JLOG(kSrc, 3, "In: pulJFIFSize=%p\n", static_cast<void*>(pulJFIFSize));
    const long r = codecstep::PVJPGWriteStrip(pnJPGImageId, pBuffer, lPosY, lLinesNum, lBytesPerLine, pulJFIFSize);
    // For a successful middle band this logs the caller's own value, since that call writes no
    // size.
    if (pulJFIFSize) JLOG(kSrc, 3, "Out: pulJFIFSize[0]=%lu\n", *pulJFIFSize);
    CODEC_OUT(r);
    return r;
}

long PVJPGWriteImage(int32_t* pnJPGImageId, const void* pBuffer, unsigned long lBytesPerLine,
                     unsigned long* pulJFIFSize) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pBuffer=%p\n", pBuffer);
    JLOG(kSrc, 3, "In: lBytesPerLine=%lu\n", lBytesPerLine);
    JLOG(kSrc, 3, "In: pulJFIFSize=%p\n", static_cast<void*>(pulJFIFSize));
    const long r = codecstep::PVJPGWriteImage(pnJPGImageId, pBuffer, lBytesPerLine, pulJFIFSize);
    if (pulJFIFSize) JLOG(kSrc, 3, "Out: pulJFIFSize[0]=%lu\n", *pulJFIFSize);
    CODEC_OUT(r);
    return r;
}

long PVJPGJpegEncoderImage(int32_t* pnJPGImageId, const void* pBuffer, long lCompactMode,
                           unsigned long lJpgSampling, unsigned long lQuality, long bitsPerPixel,
                           unsigned long channelSeq, long width, long height,
                           unsigned long lBytesPerLine, long xResolution, long yResolution,
                           unsigned long* pulJFIFSize) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pBuffer=%p\n", pBuffer);
    CODEC_IN_ENCODER_SETUP();
    JLOG(kSrc, 3, "In: lBytesPerLine=%lu\n", lBytesPerLine);
    JLOG(kSrc, 3, "In: xResolution=%ld\n", xResolution);
    JLOG(kSrc, 3, "In: yResolution=%ld\n", yResolution);
    JLOG(kSrc, 3, "In: pulJFIFSize=%p\n", static_cast<void*>(pulJFIFSize));
    const long r = codecstep::PVJPGJpegEncoderImage(pnJPGImageId, pBuffer, lCompactMode, lJpgSampling, lQuality,
                                                    bitsPerPixel, channelSeq, width, height, lBytesPerLine,
                                                    xResolution, yResolution, pulJFIFSize);
    if (pulJFIFSize) JLOG(kSrc, 3, "Out: pulJFIFSize[0]=%lu\n", *pulJFIFSize);
    CODEC_OUT(r);
    return r;
}

long PVJPGReadJFIF(int32_t* pnJPGImageId, void* pJFIF, unsigned long ulJFIFSize) {
    CODEC_IN_ID();
    JLOG(kSrc, 3, "In: pJFIF=%p\n", pJFIF);
    JLOG(kSrc, 3, "In: ulJFIFSize=%lu\n", ulJFIFSize);
    const long r = codecstep::PVJPGReadJFIF(pnJPGImageId, pJFIF, ulJFIFSize);
    CODEC_OUT(r);
    return r;
}
