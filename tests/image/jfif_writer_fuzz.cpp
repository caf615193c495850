// Fuzz target: device JPEG data of any shape, cut into strips, through the
// JFIF writer and its header step.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jfif_writer.h"

// Takes the page fields and a strip count of 1 to 4 from the first four bytes, writes the rest as
// strips, then runs the header step and frees the page. Return codes are ignored, since refusals
// are normal here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    static BYTE luma[64] = {16};
    static BYTE chroma[64] = {17};
    JFIF page{};
    page.nBitPerPixel = (data[0] & 1) ? 24 : 8;
    page.nSampling = (data[0] >> 1) & 3;
    page.nDRI = (data[0] & 8) ? -1 : 0;
    page.nWidth = data[1] + 1;
    page.nHeightStrip = 8 * ((data[2] & 7) + 1);
    page.pLumaTable = luma;
    page.pChromaTable = chroma;
    const size_t pieces = (data[3] & 3) + 1;
    const size_t body = size - 4;
    size_t at = 4;
    for (size_t i = 0; i < pieces; ++i) {
        // The last piece takes the remainder: 10 bytes in 3 pieces give 3, 3 and 4.
        const size_t length = i + 1 == pieces ? size - at : body / pieces;
        // A heap copy of the exact length lets a sanitizer notice reads past the strip.
        std::vector<BYTE> piece(data + at, data + at + length);
        KSJFIFWrite(&page, piece.empty() ? nullptr : piece.data(), static_cast<int>(piece.size()), 0);
        at += length;
    }
    KSJFIFWrite(&page, nullptr, 0, 1);
    KSJFIFFree(&page);
    return 0;
}
