// Vector forms of the decoder's inner loops, written once on Highway and
// dispatched at run time to the best instruction set the processor has
// (NEON or SVE on Arm; SSE4, AVX2 or AVX-512 on x86). They give the bytes of
// the portable loops in idct.cpp and mcu_decoder.cpp, which stay the
// reference and finish whatever a kernel leaves.
//
// The band decoder takes the kernels once per band (one pointer each), so
// that a block or an MCU does not pay for the choice again.
#ifndef KS_JPEG_DECODER_VECTOR_KERNELS_H
#define KS_JPEG_DECODER_VECTOR_KERNELS_H

#include <cstdint>

// The planes of one decoded MCU for the conversion to the caller's pixels.
// Each plane holds its component at its own sampling, rows `stride` bytes
// apart; hRepl and vRepl (1 or 2) say how many output pixels and lines one
// of its samples covers.
struct JpgMcuPlanes {
    const uint8_t* plane[3];  // Y, Cb, Cr; R, G, B when untransformed
    int stride;
    uint8_t hRepl[3], vRepl[3];
};

// The caller's pixel layout: 3 or 4 bytes a pixel, R, G, B at places[0..2]
// (a fourth byte is left as the buffer holds it).
struct JpgPixelLayout {
    uint8_t* dest;
    int64_t bytesPerLine;
    int bytesPerPixel;
    const int32_t* places;
};

struct JpgDecoderKernels {
    // The inverse transform of one block with AC terms, as jpgInverseDct
    // (nonZeroMask: bit i set where coef[i] may be non-zero, clear bits are
    // zeros); false when it left the block to the portable loop.
    bool (*inverseDct)(const int32_t* coef, const int32_t* mult, uint64_t nonZeroMask, uint8_t* out, int outStride);
    // Pixels [0, n) of each of the first `height` lines of an MCU `width`
    // pixels wide, converted from YCbCr (or rearranged when `untransformed`);
    // returns n, the same for every line.
    int (*colourRows)(const JpgMcuPlanes& planes, bool untransformed, int width, int height,
                      const JpgPixelLayout& out);
    // Pixels [0, n) of each line of a luma plane with one chroma value: the
    // luma plus offsets[k] (red, green, blue), clamped; returns n.
    int (*lumaRows)(const uint8_t* luma, int stride, const int16_t offsets[3], int width, int height,
                    const JpgPixelLayout& out);
};

// The kernels of the instruction set Highway chose, or false (and nothing
// set) when the portable loops are to run.
bool jpgChooseDecoderKernels(JpgDecoderKernels* kernels);

// The kernels of each source file for the choice above.
bool (*jpgVectorInverseDct())(const int32_t*, const int32_t*, uint64_t, uint8_t*, int);
void jpgVectorColourKernels(JpgDecoderKernels* kernels);

#endif
