/*
 * Hands out the pixels of one JPEG as consecutive bands. Opening picks one of two codecs for the
 * whole image and records its size, depth and resolution; each read then continues at posY_, and
 * closing releases whichever codec id is still non-zero. Calls report 0 for success, and posY_
 * moves only after a band has decoded.
 */
#include "strip_decoder.h"

#include "../codec/codec_interface.h"
#include "../runtime/debug_log.h"
#include "codec_route.h"
#include "crop_types.h"

namespace {
using jpgcrop::kSrc;
constexpr long kColourSeq = 1;
}

long StripDecoder::open(const uint8_t* jfif, unsigned long size, long* status) {
    close();
    // close() must run before this assignment, because it consults the previous useLib_ to decide
    // whether a library id needs finishing.
    useLib_ = jpgCropUsesLibJpeg();
    long msg = 0;
    if (useLib_) {
        long bits = 0, w = 0, h = 0, xr = 0, yr = 0;
        msg = jpgLibJPEGDecoderInitialize(&libId_, jfif, size, kColourSeq, &bits, &w, &h, &xr, &yr, status);
        if (msg != 0) return msg;
        bits_ = bits, width_ = w, height_ = h, xRes_ = xr, yRes_ = yr;
    } else {
        // The facts are pointers, so the own codec fills the size and resolution members directly;
        // the depth goes through a local because it is reduced to 8 or 24 below.
        JpgFacts f;
        long comps = 0;
        f.bitsPerPixel = &comps;
        f.width = &width_;
        f.height = &height_;
        f.xResolution = &xRes_;
        f.yResolution = &yRes_;
        const long out = PVJPGWriteJFIF(&ownId_, jfif, size, 0, f);
        msg = jpgGetPVMessage(static_cast<int>(out), status);
        if (msg != 0) {
            ownId_ = 0;
            return msg;
        }
        bits_ = comps == 8 ? 8 : 24;
    }
    posY_ = 0;
    return 0;
}

long StripDecoder::read(uint8_t* dst, long lines, long stride, long* status) {
    // The last band may be short: with height 100 and posY_ 96, a request for 16 lines becomes 4.
    // At the end the result is 0 with dst untouched.
    if (lines > height_ - posY_) lines = height_ - posY_;
    if (lines <= 0) return 0;
    long msg = 0;
    if (useLib_) {
        void* p = dst;
        msg = jpgLibJPEGDecoderReadStrip(&libId_, &p, lines, stride, status);
    } else {
        const long out = PVJPGJpegDecoderStrip(&ownId_, dst, bits_, bits_ == 8 ? 0 : kColourSeq, posY_, lines,
                                               static_cast<unsigned long>(stride));
        msg = jpgGetPVMessage(static_cast<int>(out), status);
        // Clearing the id here keeps close() from resetting it a second time.
        if (posY_ + lines >= height_ || msg != 0) ownId_ = 0;  // the codec released it
    }
    if (msg != 0) {
        JLOG(kSrc, 1, "Error!!Jpeg failed: ImageId=%d, Out=%ld, Status=%ld\n", useLib_ ? libId_ : ownId_, msg,
             status ? *status : 0);
        return msg;
    }
    posY_ += lines;
    return 0;
}

void StripDecoder::close(CloseReason why) {
    if (useLib_ && libId_ != 0) {
        long st = 0;
        jpgLibJPEGDecoderFinish(&libId_, &st);
    }
    if (ownId_ != 0 && PVJPGResetJpeg(&ownId_) != 1) {
        if (why == kAtExit)
            JLOG(kSrc, 1, "Warning!!Jpeg Decoder reset failed, still continue: Msg=%d\n", -4000);
        else
            JLOG(kSrc, 1, "Warning!!Jpeg decoder reset failed, still continue: Msg=%d\n", -4000);
    }
    // Ids are cleared even after a failed release, so a repeated close, such as the destructor's,
    // does nothing more.
    libId_ = 0;
    ownId_ = 0;
    posY_ = 0;
}
