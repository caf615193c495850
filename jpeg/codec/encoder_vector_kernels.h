// Vector forms of the encoder's inner loops (colour conversion and sampling
// of a line into plane rows; forward transform and quantisation of a run of
// blocks), written once on Highway and dispatched at run time. Each returns
// how many units it did from the start; the caller's portable loop does the
// rest, so every width gives the same bytes. Call only when
// JpegVectorKernelsEnabled() is true.
#ifndef KS_JPEG_ENCODER_VECTOR_KERNELS_H
#define KS_JPEG_ENCODER_VECTOR_KERNELS_H

#include <cstdint>

#include "codec_types.h"
#include "codec_vector_path.h"

// One source line into the plane rows it feeds. Luma (component 0) takes
// every pixel, the other components every `chromaStep`-th (1 or 2); a null
// row is not written. Modes: grey (one byte a pixel, one component), raw
// (each component the byte at place[c] of its pixel, minus 128) and YCbCr
// (component c = ((weight[c] . (R, G, B)) >> 12) + bias[c], the bytes of R,
// G and B at place[0..2]).
struct JpgLineJob {
    enum Mode { kGrey, kRaw, kYcc };
    Mode mode = kGrey;
    const uint8_t* src = nullptr;
    int bytesPerPixel = 1;
    int place[3] = {0, 0, 0};
    int chromaStep = 1;
    int16_t* row[3] = {nullptr, nullptr, nullptr};
    int32_t weight[3][3] = {};
    int16_t bias[3] = {};
    int64_t pixels = 0;  // pixels of the line that exist
};
// Returns the luma samples written (a multiple of chromaStep); the other
// rows hold that many over chromaStep.
int64_t jpgVectorConvertLine(const JpgLineJob& job);

// Quantiser constants of one table for 16-bit lanes: for |x| < 2^14,
// floor(|x| / d) == mulhi(mulhi(4 |x|, scale[i]), post[i]) (see the
// builder).
struct JpgVectorQuant {
    uint16_t scale[64];
    uint16_t post[64];
    bool usable = false;
};
void jpgBuildVectorQuant(const JPGQUANTTABLE* table, JpgVectorQuant* out);

// Where the vector kernel left a row's coefficients: blocks [0, grouped)
// in groups of `group` side by side, group g at coef + 64 * group * g with
// row v of its block j at v * 8 * group + 8 * j; the blocks after those at
// coef + 64 b with rows 8 apart, as the portable loop leaves them.
struct JpgDctLayout {
    int group = 1;
    int64_t grouped = 0;
};
// Forward transform and quantisation of `blocks` 8x8 blocks lying side by
// side from `samples` (rows `stride` samples apart), coefficients in natural
// order; masks[b] gets the zig-zag positions of block b's non-zero
// coefficients. Returns the blocks done from the start; the rest are the
// caller's.
int64_t jpgVectorForwardDct(const int16_t* samples, int64_t stride, int64_t blocks, const JpgVectorQuant& quant,
                            int16_t* coef, uint64_t* masks, JpgDctLayout* layout);

// Zig-zag mask of a block from the non-zero bits of its natural-order rows:
// the OR over rows v of table[v][bits of row v].
const uint64_t (*jpgZigZagMaskTable())[256];

#endif
