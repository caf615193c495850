// Fuzz target: the own decoder's marker parser, band decoder and Exif
// reader on arbitrary bytes. The first byte picks the output layout; the
// rest is the JPEG.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/codec_interface.h"
#include "facade/facade.h"
#include "runtime/memory.h"

namespace {
// Images above this many pixels are parsed but not decoded, so that one run
// stays short; the decoder's own limits are exercised by the parse.
constexpr long kMaxPixels = 1 << 20;

void decodeInBands(const uint8_t* data, size_t size, long bits, unsigned long seq) {
    int32_t id = 0;
    long bpp = 0, w = 0, h = 0;
    JpgFacts f;
    f.bitsPerPixel = &bpp;
    f.width = &w;
    f.height = &h;
    if (PVJPGWriteJFIF(&id, data, size, 0, f) != 1) return;
    if (w < 1 || h < 1 || w * h > kMaxPixels) {
        PVJPGResetJpeg(&id);
        return;
    }
    const unsigned long bpl = static_cast<unsigned long>(w) * static_cast<unsigned long>(bits / 8);
    std::vector<uint8_t> band(bpl * 32);
    for (long y = 0; y < h && id != 0; y += 32)
        if (PVJPGJpegDecoderStrip(&id, band.data(), bits, seq, y, 32, bpl) != 1) break;
    PVJPGResetJpeg(&id);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const long kBits[4] = {8, 24, 32, 32};
    static const unsigned long kSeq[4] = {0, 1, 2, 5};
    const int pick = data[0] & 3;
    ++data;
    --size;
    decodeInBands(data, size, kBits[pick], kSeq[pick]);

    long v[10] = {};
    long st = 0;
    jpgGetJFIFImageInfo(data, size, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &st);
    ExifInfo info;
    std::memset(&info, 0, sizeof info);
    jpgReadEXIFImageInfo(data, size, &info, &st);
    if (size < (1u << 16)) {
        void* out = nullptr;
        unsigned long outSize = 0;
        if (jpgWriteEXIFImageInfo(data, size, &out, &outSize, &info, &st) == 0) jpgFreeCallerMemory(out);
        else jpgFreeCallerMemory(out);
    }
    return 0;
}
