/*
 * Compresses a complete raw image in one call. The libjpeg-turbo route passes the picture as a
 * single strip of full height; if any step fails, its output is dropped and the own codec starts
 * again from the same pixels. The returned message then comes from the own codec, and on failure
 * the caller gets a null buffer pointer.
 */
#include "whole_image_encoder.h"

#include "../facade/facade.h"
#include "../ks_jpeg.h"
#include "codec_route.h"

namespace {
bool encodeWithLibJpeg(const uint8_t* src, long bits, long seq, long w, long h, long stride, long xr, long yr,
                       long q, void** jfif, unsigned long* size, long* status) {
    BYTE id = 0;
    long msg = jpgLibJPEGEncoderInitialize(&id, static_cast<uint32_t>(q), static_cast<unsigned long>(seq), bits, w,
                                           h, static_cast<unsigned long>(xr), static_cast<unsigned long>(yr), status);
    if (msg == 0) msg = jpgLibJPEGEncoderWriteStrip(&id, src, h, stride, status);
    if (msg == 0) msg = jpgLibJPEGEncoderFinish(&id, jfif, size, status);
    // Runs after success and failure alike, so the image id does not stay taken when a step above
    // stopped early.
    jpgReset(&id, 0);
    // Success with an empty output also counts as failure and leads to the fallback.
    if (msg == 0 && *size > 0) return true;
    if (*jfif) FreeMemory(*jfif);
    *jfif = nullptr;
    *size = 0;
    return false;
}
}  // namespace

long jpgCropEncodeWhole(const uint8_t* src, long bits, long channelSeq, long width, long height, long stride,
                        long xRes, long yRes, long qualityByte, void** jfif, unsigned long* size, long* status) {
    *jfif = nullptr;
    *size = 0;
    if (jpgCropUsesLibJpeg() &&
        encodeWithLibJpeg(src, bits, channelSeq, width, height, stride, xRes, yRes, qualityByte, jfif, size, status))
        return 0;
    const long msg = jpgEncoder(src, jfif, 1, qualityByte, bits, channelSeq, width, height, stride, xRes, yRes,
                                size, status);
    if (msg != 0 && *jfif) {
        FreeMemory(*jfif);
        *jfif = nullptr;
    }
    return msg;
}
