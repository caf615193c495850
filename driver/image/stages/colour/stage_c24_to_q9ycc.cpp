// 2x2 YCC encoding, C24ToQ9YCC: pairs of RGB lines become blocks of
// Y(line 0, pixel 0), Y(line 1, pixel 0), Y(line 0, pixel 1),
// Y(line 1, pixel 1), Cr, Cb; the chroma of a block is the mean of its four
// pixels. An odd last line or pixel is not coded.
//
// Per pixel, in double precision (RGBtoYCrCb): Y = Kr R + Kg G + Kb B,
// Cr = (R - Y) / (2 - 2 Kr) + 128, Cb = (B - Y) / (2 - 2 Kb) + 128, each
// truncated; Y alone is clamped first, the chroma uses the unclamped Y.
#include <algorithm>
#include <cmath>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"
#include "image/ycc/ycc_encode_forms.h"

namespace {

constexpr double kMaxChromaWeight = 0.99;

struct Q9EncodeState : CImageProcess_StagePrivate {
    double fRed[256], fGreen[256], fBlue[256];  // weight times sample, exactly as the products
    YccEncodeWeights weights{};                 // the weights and the chroma divisors
    YccEncodeForms forms{};                     // for the vector encodings
};

struct YCrCb {
    INT y;
    INT cr;
    INT cb;
};

inline YCrCb RGBtoYCrCb(const Q9EncodeState& s, const BYTE* __restrict rgb) {
    const double y = s.fRed[rgb[0]] + s.fGreen[rgb[1]] + s.fBlue[rgb[2]];
    return {static_cast<INT>(std::min(std::max(y, 0.0), 255.0)),
            static_cast<INT>((rgb[0] - y) / s.weights.redDivisor + 128),
            static_cast<INT>((rgb[2] - y) / s.weights.blueDivisor + 128)};
}

bool WeightUsable(double w) {
    return std::isfinite(w) && w >= 0.0 && w <= 1.0;
}

void EncodeLinePair(const Q9EncodeState& s, DWORD pixels, const BYTE* __restrict line0,
                    const BYTE* __restrict line1, BYTE* __restrict out) {
    DWORD x = 0;
    if (ImageVectorKernelsEnabled()) {
        x = static_cast<DWORD>(VectorEncodeQ9Pair(s.weights, s.forms, line0, line1, pixels, out));
        out += 3 * x;
    }
    for (; x + 1 < pixels; x += 2, out += 6) {
        const YCrCb a = RGBtoYCrCb(s, line0 + 3 * x);
        const YCrCb b = RGBtoYCrCb(s, line1 + 3 * x);
        const YCrCb c = RGBtoYCrCb(s, line0 + 3 * x + 3);
        const YCrCb d = RGBtoYCrCb(s, line1 + 3 * x + 3);
        out[0] = static_cast<BYTE>(a.y);
        out[1] = static_cast<BYTE>(b.y);
        out[2] = static_cast<BYTE>(c.y);
        out[3] = static_cast<BYTE>(d.y);
        out[4] = static_cast<BYTE>((a.cr + b.cr + c.cr + d.cr) / 4);
        out[5] = static_cast<BYTE>((a.cb + b.cb + c.cb + d.cb) / 4);
    }
}

}  // namespace

void CImageProcess::InitC24ToQ9YCC(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_C24ToQ9YCC>(stage);
    // Kr or Kb of 1 would divide by zero, and close to 1 the chroma values
    // would leave the integer range; weights outside 0..1 mean nothing.
    if (p.Pixel == 0 || !WeightUsable(p.fYCCRPart) || !WeightUsable(p.fYCCGPart) || !WeightUsable(p.fYCCBPart) ||
        p.fYCCRPart > kMaxChromaWeight || p.fYCCBPart > kMaxChromaWeight) {
        stage->lError = kStageErrorParameter;
        return;
    }
    Q9EncodeState* s = InstallStageState(stage, NewStageState<Q9EncodeState>());
    if (s == nullptr) {
        return;
    }
    for (int v = 0; v < 256; ++v) {
        s->fRed[v] = p.fYCCRPart * v;
        s->fGreen[v] = p.fYCCGPart * v;
        s->fBlue[v] = p.fYCCBPart * v;
    }
    s->weights = {p.fYCCRPart, p.fYCCGPart, p.fYCCBPart, 2 - 2 * p.fYCCRPart, 2 - 2 * p.fYCCBPart};
    s->forms = PlanYccEncodeForms(p.fYCCRPart, p.fYCCGPart, p.fYCCBPart);
    s->forms.bGreyTable = true;
    for (int v = 0; v < 256; ++v) {
        const BYTE grey[3] = {static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v)};
        const YCrCb c = RGBtoYCrCb(*s, grey);
        s->forms.bGreyTable = s->forms.bGreyTable && c.cr >= 0 && c.cr < 256 && c.cb >= 0 && c.cb < 256;
        // Packed unsigned: a chroma outside a byte (the table then unused)
        // must not make a negative shift.
        s->forms.nGrey[v] = static_cast<int32_t>(uint32_t(c.y) | uint32_t(c.cr) << 8 | uint32_t(c.cb) << 16);
    }
}

void CImageProcess::DoC24ToQ9YCC(CImageProcess_StageInformation* stage) {
    const DWORD pixels = StageParameter<CImageProcess_Parameter_C24ToQ9YCC>(stage).Pixel;
    const Q9EncodeState& s = *StageState<Q9EncodeState>(stage);
    const uint64_t lineBytes = 3ull * pixels;
    const uint64_t pairs = stage->dwInputLength / lineBytes / 2;
    const uint64_t blockBytes = 6ull * (pixels / 2);
    if (!PrepareStageOutput(stage, pairs * blockBytes)) {
        return;
    }
    for (uint64_t pair = 0; pair < pairs; ++pair) {
        const BYTE* line0 = stage->pInput + 2 * pair * lineBytes;
        EncodeLinePair(s, pixels, line0, line0 + lineBytes, stage->pOutput + pair * blockBytes);
    }
}
