// Turns waiting raw lines into one JFIF with the library's encoder.
#ifndef KS_JPEG_RAW_LINE_ENCODER_H
#define KS_JPEG_RAW_LINE_ENCODER_H

#include <cstdint>

struct RawLines {
    const uint8_t* data;
    long lines;
    long stride;        // bytes between line starts
    long bitsPerPixel;  // 8, 24 or 32
    long channelSeq;
    long width;
    long xRes, yRes;
};

// Encodes with the quality byte; *jfif receives a buffer for FreeMemory.
long jpgPVEncodeRawLines(const RawLines& in, uint8_t qualityByte, void** jfif, unsigned long* size,
                         long* status, long* outWidth, long* outHeight);

// Lines per chunk for a page of this width: at most 65535 blocks of 8 by 8
// pixels, and a whole number of MCU rows so that chunks joined as restart
// intervals keep the page in place.
int32_t jpgPVRawLinesMax(long width, int mcuHeight);

#endif
