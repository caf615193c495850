// Fuzz target: the libjpeg-turbo binding's decoder on arbitrary bytes, with
// the system's libjpeg behind it. The first byte picks the channel order and
// the lines a strip asks for; the rest is the JPEG.
#include <cstddef>
#include <cstdint>

#include "libjpeg/libjpeg_binding.h"
#include "runtime/memory.h"

namespace {
// Images above this many pixels are opened but not read, so that one run
// stays short.
constexpr long kMaxPixels = 1 << 20;

bool LoadOnce() {
    static const bool loaded = jpgLibJPEGLoadLibrary(KS_SYSTEM_LIBJPEG, nullptr) == 0;
    return loaded;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || !LoadOnce()) return 0;
    static const unsigned long kSeq[4] = {0, 1, 2, 5};
    static const long kLines[4] = {0, 1, 16, 256};
    const unsigned long seq = kSeq[data[0] & 3];
    const long lines = kLines[(data[0] >> 2) & 3];
    ++data;
    --size;
    BYTE id = 0;
    long bits = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
    if (jpgLibJPEGDecoderInitialize(&id, data, size, seq, &bits, &w, &h, &xr, &yr, &st) != 0) return 0;
    if (w > 0 && h > 0 && w * h <= kMaxPixels && bits > 0) {
        const long bpl = w * ((bits + 7) / 8);
        for (long done = 0; done < h;) {
            void* out = nullptr;
            if (jpgLibJPEGDecoderReadStrip(&id, &out, lines, bpl, &st) != 0) {
                jpgFreeCallerMemory(out);
                break;
            }
            jpgFreeCallerMemory(out);
            done += lines > 0 ? lines : h;
        }
    }
    jpgLibJPEGDecoderFinish(&id, &st);
    return 0;
}
