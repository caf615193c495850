// KH20ColorPack: a line of three planes (Pixel bytes of R, then G, then B)
// becomes interleaved R, G, B pixels.
#include "image/stages/colour/color_order_lines.h"
#include "image/vector/vector_kernels.h"

namespace {

// Three passes share x, the count of pixels already written, so each resumes where the last
// stopped. Both buffers span 3 * pixels bytes and must not overlap, as __restrict promises.
void PlanesToPixels(const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    const BYTE* __restrict r = in;
    const BYTE* __restrict g = in + pixels;
    const BYTE* __restrict b = in + 2 * pixels;
    uint64_t x = 0;
    if (ImageVectorKernelsEnabled()) {
        // Only whole vectors are done here: with 32 lanes and 100 pixels it returns 96, leaving 4
        // for the loops below.
        x = VectorInterleavePlanes(r, g, b, out, pixels);
    }
    for (; x + kColorOrderRun <= pixels; x += kColorOrderRun) {
        for (uint64_t k = 0; k < kColorOrderRun; ++k) {
            out[3 * (x + k)] = r[x + k];
            out[3 * (x + k) + 1] = g[x + k];
            out[3 * (x + k) + 2] = b[x + k];
        }
    }
    // Finishes the pixels that don't fill a run.
    for (; x < pixels; ++x) {
        out[3 * x] = r[x];
        out[3 * x + 1] = g[x];
        out[3 * x + 2] = b[x];
    }
}

}  // namespace

void CImageProcess::InitKH20ColorPack(CImageProcess_StageInformation* stage) {
    InitPixelCount(stage);
}

void CImageProcess::DoKH20ColorPack(CImageProcess_StageInformation* stage) {
    ReorderLines(stage, PlanesToPixels);
}
