// Insides of the own baseline decoder.
#ifndef KS_JPEG_DECODER_H
#define KS_JPEG_DECODER_H

#include <cstdint>

#include "codec_types.h"

// Marker code at or after *position (left just after the code), or -1.
int jpgReadJpegTagSize(const uint8_t* data, uint64_t* position, uint32_t* segmentLength,
                       uint64_t dataLength);
// Parses a JPEG into the object (header-only or full). Returns an MSGOut.
long jpgReadJFIFInfo(JPGCODEC* obj, const uint8_t* data, uint64_t length, int headerOnly);
// Decodes one MCU and writes its visible width x height pixels at dest in
// the object's output layout (bytes per pixel, channel places), through the
// vector kernels when given. 1 or -301.
struct JpgDecoderKernels;
long jpgDecodeMCU(JPGECS* seg, const JPGCODEC* obj, uint8_t* dest, int64_t destBytesPerLine,
                  int width, int height, const int32_t* places, const JpgDecoderKernels* kernels);
// Decodes lines [posY, end) into buffer (line posY first) and converts them.
long jpgDecodeBand(JPGCODEC* obj, int id, uint8_t* buffer, long posY, long end,
                   long bytesPerLine);
// In-place or copying YCbCr -> RGB conversion of decoded lines.
long jpgConvertYCbCrToRGB(uint32_t untransformed, const uint8_t* src, uint8_t* dst,
                          int precision, int components, int outBytesPerPixel,
                          uint32_t channelSeq, int width, int lines, int64_t srcBytesPerLine,
                          int64_t dstBytesPerLine);
// The sample every position of a block without AC terms gets: the DC term
// and its product limited to +-32767, as the inverse DCT does, then
// (v >> 5) + 128 clamped. Inline: every block of an MCU asks.
inline uint8_t jpgFlatSample(int32_t dc, int32_t mult) {
    auto bound = [](int32_t v) { return v < -32767 ? -32767 : (v > 32767 ? 32767 : v); };
    const int32_t v = (bound(bound(dc) * mult) >> 5) + 128;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
// Inverse DCT of one block (coefficients times multipliers) into 8x8
// samples, rows outStride bytes apart.
void jpgInverseDct(const int32_t* coef, const int32_t* mult, uint8_t* out, int outStride,
                   uint64_t nonZeroMask);

#endif
