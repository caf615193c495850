// Pixel layouts of the crop engines: bytes per pixel and the byte places of
// R, G, B (and pad) for a channel-sequence code.
#ifndef KS_JPEG_PIXEL_LAYOUT_H
#define KS_JPEG_PIXEL_LAYOUT_H

#include <cstdint>

struct PixelLayout {
    long bytes = 1;
    long seq = 0;
    int32_t places[4] = {0, 0, 0, 0};
};

// Output bytes per pixel by output code for an input of b bytes per pixel.
long outputBytesFor(long outSeq, long inBytes);
// Fills the places; false when the lookup refuses the combination.
bool lookUpLayout(long bytes, long seq, PixelLayout* out);
// Converts `width` pixels of one line; a fourth output channel becomes 0.
void convertLine(const uint8_t* src, const PixelLayout& in, uint8_t* dst, const PixelLayout& out, long width);
// One line of canvas colour from the pad values R, G, B.
void fillCanvasLine(uint8_t* dst, const PixelLayout& out, long width, const long pad[3]);
// True when lines can be copied byte for byte.
bool sameLayout(const PixelLayout& a, const PixelLayout& b);

#endif
