// BackgroundColorUnpack: interleaved R, G, B pixels become a line of three
// planes (Pixel bytes of R, then G, then B).
#include "image/stages/colour/color_order_lines.h"
#include "image/vector/vector_kernels.h"

namespace {

void PixelsToPlanes(const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    BYTE* __restrict r = out;
    BYTE* __restrict g = out + pixels;
    BYTE* __restrict b = out + 2 * pixels;
    uint64_t x = 0;
    if (ImageVectorKernelsEnabled()) {
        x = VectorPixelsToPlanes(in, out, pixels);
    }
    for (; x + kColorOrderRun <= pixels; x += kColorOrderRun) {
        for (uint64_t k = 0; k < kColorOrderRun; ++k) {
            r[x + k] = in[3 * (x + k)];
            g[x + k] = in[3 * (x + k) + 1];
            b[x + k] = in[3 * (x + k) + 2];
        }
    }
    for (; x < pixels; ++x) {
        r[x] = in[3 * x];
        g[x] = in[3 * x + 1];
        b[x] = in[3 * x + 2];
    }
}

}  // namespace

void CImageProcess::InitBackgroundColorUnpack(CImageProcess_StageInformation* stage) {
    InitPixelCount(stage);
}

void CImageProcess::DoBackgroundColorUnpack(CImageProcess_StageInformation* stage) {
    ReorderLines(stage, PixelsToPlanes);
}
