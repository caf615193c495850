// One raw image into one JFIF: libjpeg-turbo first while it is in use, the
// own codec (compact mode) when it fails or is off.
#ifndef KS_JPEG_WHOLE_IMAGE_ENCODER_H
#define KS_JPEG_WHOLE_IMAGE_ENCODER_H

#include <cstdint>

// *jfif receives a buffer for FreeMemory.
long jpgCropEncodeWhole(const uint8_t* src, long bits, long channelSeq, long width, long height, long stride,
                        long xRes, long yRes, long qualityByte, void** jfif, unsigned long* size, long* status);

#endif
