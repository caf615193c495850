// Fuzzes JpegDecoder as the backend calls it for every device-JPEG page:
// the geometry first, then the whole page into a buffer of the library's
// and into one of the caller's of the size the library gave, and strip by
// strip. The first byte picks the output layout and the strip height; the
// rest is the JPEG.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ks_jpeg.h"
#ifdef KS_SYSTEM_LIBJPEG
#include "libjpeg/libjpeg_binding.h"
#endif

namespace {
// Pages above this many pixels are measured but not decoded, so that one
// run stays short.
constexpr uint64_t kMaxPixels = 1 << 20;
constexpr BYTE kOutModes[4] = {NI_MODE_GRAY, NI_MODE_RGB24, NI_MODE_RGBX32, NI_MODE_XRGB32};
constexpr long kStripLines[4] = {0, 16, 32, 256};

bool StartOnce() {
#ifdef KS_SYSTEM_LIBJPEG
    static const bool loaded = jpgLibJPEGLoadLibrary(KS_SYSTEM_LIBJPEG, nullptr) == 0;
    (void)loaded;
#endif
    static const bool started = InitializeLib(nullptr) == 0;
    return started;
}

NIDATA Request(BYTE outMode, long posY, long lines) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.OutImage.OutMode = outMode;
    ni.OutImage.Jpeg.JPEGDecodePosY = static_cast<WORD>(posY);
    ni.OutImage.Jpeg.JPEGDecodeLines = static_cast<WORD>(lines);
    return ni;
}

// The whole page into a buffer of the library's; its geometry is kept.
bool DecodeWhole(void* src, unsigned long size, BYTE outMode, NIDATA* ni) {
    *ni = Request(outMode, 0, 0);
    void* out = nullptr;
    long status = 0;
    const long msg = JpegDecoder(src, &out, ni, &size, &status);
    if (out) FreeMemory(out);
    return msg == 0;
}

// The whole page again into a buffer of exactly the size the library gave.
void DecodeIntoCallerBuffer(void* src, unsigned long size, BYTE outMode, const NIDATA& geometry) {
    const uint64_t bytes = uint64_t(geometry.InImage.BytesPerLine) * geometry.InImage.Line;
    if (bytes == 0 || bytes > 4 * kMaxPixels) return;
    std::vector<uint8_t> page(bytes);
    void* out = page.data();
    NIDATA ni = Request(outMode, 0, 0);
    long status = 0;
    JpegDecoder(src, &out, &ni, &size, &status);
    if (out != page.data() && out) FreeMemory(out);
}

void DecodeInStrips(void* src, unsigned long size, BYTE outMode, long lines, long height) {
    BYTE id = 0;
    for (long y = 0; y < height; y += lines) {
        NIDATA ni = Request(outMode, y, lines);
        ni.OutImage.InternalUse = id;
        void* out = nullptr;
        long status = 0;
        const long msg = JpegDecoder(src, &out, &ni, &size, &status);
        if (out) FreeMemory(out);
        id = ni.OutImage.InternalUse;
        if (msg != 0) break;
    }
    // A page left part-way is reset, as the backend's end of a page does.
    NIDATA reset = Request(outMode, 0, 0);
    reset.OutImage.InternalUse = id;
    JpegDecoder(nullptr, nullptr, &reset, &size, nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || !StartOnce()) return 0;
    const BYTE outMode = kOutModes[data[0] & 3];
    const long lines = kStripLines[(data[0] >> 2) & 3];
    std::vector<uint8_t> jpeg(data + 1, data + size);
    unsigned long jpegSize = static_cast<unsigned long>(jpeg.size());
    NIDATA info = Request(outMode, 0, 0);
    long status = 0;
    if (JpegDecoder(jpeg.data(), nullptr, &info, &jpegSize, &status) != 0) return 0;
    if (uint64_t(info.InImage.Pixel) * info.InImage.Line > kMaxPixels) return 0;
    NIDATA whole;
    if (DecodeWhole(jpeg.data(), jpegSize, outMode, &whole))
        DecodeIntoCallerBuffer(jpeg.data(), jpegSize, outMode, whole);
    if (lines > 0) DecodeInStrips(jpeg.data(), jpegSize, outMode, lines, static_cast<long>(info.InImage.Line));
    return 0;
}
