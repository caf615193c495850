// Arbitrary bytes as queued strip input: JPEG strips and raw packets through
// the crop exports, then the page fetched and released.
#include <cstdint>
#include <cstring>
#include <vector>

#include "crop/crop_exports.h"
#include "ks_jpeg.h"

// The first four bytes choose the mode bits, the JPEG quality and the canvas size; the rest is the
// image data. Shorter input cannot fill these and is dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t mode = data[0];
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = 1;
    const bool grey = mode & 1;
    ni.InImage.ScanMode = static_cast<BYTE>((grey ? 2 : 4) | ((mode & 2) ? 0x80 : 0));
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = static_cast<WORD>(((mode & 4) ? 0x2000 : 0) | (grey ? 2 : 4));
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = (mode & 8) ? 2 : 0;
    ni.OutImage.Gray.JPEGQuality = ni.OutImage.Color.JPEGQuality = data[1];
    ni.OutImage.AutoCrop = (mode & 16) ? 0x04 : 0;
    // Adding 1 gives canvas sides of 1 to 256, never 0.
    ni.OutImage.ImageWidth = data[2] + 1;
    ni.OutImage.ImageHeight = data[3] + 1;
    std::vector<uint8_t> body(data + 4, data + size);
    // Two pieces of input: the body twice, as two strips or packets.
    for (int k = 0; k < 2; ++k) {
        if (!(mode & 2)) {
            const long bpp = grey ? 1 : 3;
            const long width = 1 + (data[2] % 64);
            ni.InImage.BitsPerPixel = static_cast<BYTE>(8 * bpp);
            ni.InImage.Pixel = static_cast<DWORD>(width);
            ni.InImage.BytesPerLine = static_cast<DWORD>(width * bpp);
            // The division rounds down, so the described lines never reach past the end of the
            // body. A body shorter than one line gives 0 and ends the queueing.
            ni.InImage.Line = static_cast<DWORD>(body.size() / (width * bpp));
            if (ni.InImage.Line == 0) break;
        }
        long status = 0;
        unsigned long out = 0;
        if (JpegCrop(body.data(), nullptr, &ni, &out, &status, body.size(), nullptr) != 0) break;
    }
    // Fetches go on only while the status says that more strips follow, and four at most, so a bad
    // status cannot loop forever.
    for (int k = 0; k < 4; ++k) {
        void* des = nullptr;
        unsigned long out = 0;
        long status = 0, strip = 0;
        const long msg = JpegCrop(nullptr, &des, &ni, &out, &status, 0, &strip);
        FreeMemory(des);
        if (msg != 0 || status != -1036) break;
    }
    long status = 0;
    // Releases the crop id whatever happened before; otherwise later inputs would run out of ids.
    JpegCrop(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr);
    return 0;
}
