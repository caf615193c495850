// 2x2 YCC decoding, Q9YCCToC24. Each 2x2 pixel block arrives as six bytes:
// Y(line 0, pixel 0), Y(line 1, pixel 0), Y(line 0, pixel 1),
// Y(line 1, pixel 1), Cr, Cb. A pair of lines becomes two RGB lines; each
// value is clamped to 0..255 and then, when asked, put through gamma tables
// 1 to 3.
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"
#include "image/ycc/ycc_decode_tables.h"

namespace {

struct Q9DecodeState : CImageProcess_StagePrivate {
    YccDecodeTables tables;
};

// Blocks [0, n) of a line pair by the vector kernel.
DWORD VectorDecodedBlocks(const YccDecodeTables& t, const BYTE* block, DWORD pixels, BYTE* line0, BYTE* line1) {
    if (!t.bVectorDecode) {
        return 0;
    }
    if (ImageVectorKernelsEnabled()) {
        return static_cast<DWORD>(VectorDecodeQ9Pair(t.coefficients, t.division, block, pixels, line0, line1) / 2);
    }
    return 0;
}

// The chroma of a block is looked up once for its four pixels.
void DecodeLinePair(const YccDecodeTables& t, const BYTE* __restrict block, DWORD pixels, BYTE* __restrict line0,
                    BYTE* __restrict line1) {
    DWORD b = VectorDecodedBlocks(t, block, pixels, line0, line1);
    block += 6 * b;
    line0 += 6 * b;
    line1 += 6 * b;
    for (; b < pixels / 2; ++b, block += 6, line0 += 6, line1 += 6) {
        const YccDecodeTables::Channels c = t.ForChroma(block[4], block[5]);
        YccDecodeTables::Decode(c, block[0], line0);
        YccDecodeTables::Decode(c, block[2], line0 + 3);
        YccDecodeTables::Decode(c, block[1], line1);
        YccDecodeTables::Decode(c, block[3], line1 + 3);
    }
}

}  // namespace

void CImageProcess::InitQ9YCCToC24(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_Q9YCCToC24>(stage);
    // The format codes pixel pairs; an odd width has no defined layout.
    if (p.Pixel == 0 || p.Pixel % 2 != 0) {
        stage->lError = kStageErrorParameter;
        return;
    }
    Q9DecodeState* s = InstallStageState(stage, NewStageState<Q9DecodeState>());
    if (s != nullptr &&
        !s->tables.Build(p.fYCCRPart, p.fYCCGPart, p.fYCCBPart, p.blApplyGamma != 0 ? p.bGammaTable : nullptr)) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoQ9YCCToC24(CImageProcess_StageInformation* stage) {
    const DWORD pixels = StageParameter<CImageProcess_Parameter_Q9YCCToC24>(stage).Pixel;
    const YccDecodeTables& t = StageState<Q9DecodeState>(stage)->tables;
    const uint64_t pairBytes = 3ull * pixels;
    const uint64_t pairs = stage->dwInputLength / pairBytes;
    if (!PrepareStageOutput(stage, pairs * 2 * pairBytes)) {
        return;
    }
    for (uint64_t pair = 0; pair < pairs; ++pair) {
        BYTE* line0 = stage->pOutput + pair * 2 * pairBytes;
        DecodeLinePair(t, stage->pInput + pair * pairBytes, pixels, line0, line0 + pairBytes);
    }
}
