// Plane YCC decoding, TolvaYCC422ToC24. A pair of lines arrives as four
// planes of Pixel bytes: Y of line 0, Y of line 1, Cb, Cr; pixel x of both
// lines shares Cb[x] and Cr[x].
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"
#include "image/ycc/ycc_decode_tables.h"

namespace {

struct TolvaDecodeState : CImageProcess_StagePrivate {
    YccDecodeTables tables;
};

// Pixels [0, n) of a line pair by the vector kernel.
DWORD VectorDecodedPixels(const YccDecodeTables& t, const BYTE* luma0, const BYTE* luma1, const BYTE* cb,
                          const BYTE* cr, DWORD pixels, BYTE* out0, BYTE* out1) {
    if (!t.bVectorDecode) {
        return 0;
    }
    if (ImageVectorKernelsEnabled()) {
        return static_cast<DWORD>(
            VectorDecodePlanePair(t.coefficients, t.division, luma0, luma1, cb, cr, pixels, out0, out1));
    }
    return 0;
}

// Both lines of a pair at once, so the chroma of a column is looked up once.
void DecodeLinePair(const YccDecodeTables& t, const BYTE* __restrict luma0, const BYTE* __restrict luma1,
                    const BYTE* __restrict cb, const BYTE* __restrict cr, DWORD pixels, BYTE* __restrict out0,
                    BYTE* __restrict out1) {
    DWORD x = VectorDecodedPixels(t, luma0, luma1, cb, cr, pixels, out0, out1);
    for (; x < pixels; ++x) {
        const YccDecodeTables::Channels c = t.ForChroma(cr[x], cb[x]);
        YccDecodeTables::Decode(c, luma0[x], out0 + 3 * uint64_t(x));
        YccDecodeTables::Decode(c, luma1[x], out1 + 3 * uint64_t(x));
    }
}

}  // namespace

void CImageProcess::InitTolvaYCC422ToC24(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_TolvaYCC422ToC24>(stage);
    if (p.Pixel == 0) {
        stage->lError = kStageErrorParameter;
        return;
    }
    TolvaDecodeState* s = InstallStageState(stage, NewStageState<TolvaDecodeState>());
    if (s != nullptr &&
        !s->tables.Build(p.fYCCRPart, p.fYCCGPart, p.fYCCBPart, p.blApplyGamma != 0 ? p.bGammaTable : nullptr)) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoTolvaYCC422ToC24(CImageProcess_StageInformation* stage) {
    const DWORD pixels = StageParameter<CImageProcess_Parameter_TolvaYCC422ToC24>(stage).Pixel;
    const YccDecodeTables& t = StageState<TolvaDecodeState>(stage)->tables;
    const uint64_t pairs = stage->dwInputLength / (4ull * pixels);
    const uint64_t lineBytes = 3ull * pixels;
    if (!PrepareStageOutput(stage, pairs * 2 * lineBytes)) {
        return;
    }
    for (uint64_t pair = 0; pair < pairs; ++pair) {
        const BYTE* y0 = stage->pInput + pair * 4 * pixels;
        const BYTE* y1 = y0 + pixels;
        const BYTE* cb = y1 + pixels;
        const BYTE* cr = cb + pixels;
        BYTE* out = stage->pOutput + pair * 2 * lineBytes;
        DecodeLinePair(t, y0, y1, cb, cr, pixels, out, out + lineBytes);
    }
}
