// Colour to grey, C24ToG8 and C24ToG16: a weighted sum of R, G and B in
// integer arithmetic (weights are the coefficients times 10000, truncated),
// or one channel taken as it is.
#include <cmath>
#include <cstring>

#include "image/image_process.h"
#include "image/image_process_parameters.h"
#include "image/stage_access.h"
#include "image/stage_allocation.h"

namespace {

constexpr DWORD kGreyDivisor = 10000;
// Coefficients above this would let the weighted sum leave 32 bits.
constexpr double kMaxCoefficient = 100.0;

struct ColorToGrayState : CImageProcess_StagePrivate {
    bool bPickChannel = false;
    DWORD dwChannel = 0;
    DWORD dwDivisor = kGreyDivisor;
    DWORD dwWeight[3] = {0, 0, 0};
    // weight times sample, per channel, so a pixel costs three lookups
    DWORD dwProduct[3][256] = {};
};

bool CoefficientUsable(double c) {
    return std::isfinite(c) && c >= 0.0 && c <= kMaxCoefficient;
}

// samplesPerPixel output bytes per pixel, each the grey value's low byte.
template <unsigned samplesPerPixel, bool pickChannel>
void ConvertPixels(const ColorToGrayState& s, const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    const DWORD* __restrict wr = s.dwProduct[0];
    const DWORD* __restrict wg = s.dwProduct[1];
    const DWORD* __restrict wb = s.dwProduct[2];
    const DWORD channel = s.dwChannel;
    for (uint64_t i = 0; i < pixels; ++i) {
        const BYTE* rgb = in + 3 * i;
        const BYTE grey = pickChannel ? rgb[channel]
                                      : static_cast<BYTE>((wr[rgb[0]] + wg[rgb[1]] + wb[rgb[2]]) / kGreyDivisor);
        if (samplesPerPixel == 1) {
            out[i] = grey;
        } else {
            const uint16_t both = static_cast<uint16_t>(grey * 257u);  // the byte twice
            std::memcpy(out + 2 * i, &both, 2);
        }
    }
}

template <unsigned samplesPerPixel>
void ConvertToGrey(CImageProcess_StageInformation* stage) {
    const ColorToGrayState& s = *StageState<ColorToGrayState>(stage);
    const uint64_t pixels = stage->dwInputLength / 3;
    if (!PrepareStageOutput(stage, pixels * samplesPerPixel)) {
        return;
    }
    if (s.bPickChannel) {
        ConvertPixels<samplesPerPixel, true>(s, stage->pInput, stage->pOutput, pixels);
    } else {
        ConvertPixels<samplesPerPixel, false>(s, stage->pInput, stage->pOutput, pixels);
    }
}

}  // namespace

void CImageProcess::InitColorToGray(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_ColorToGray>(stage);
    if (p.ColorFilter > 3 || !CoefficientUsable(p.CofficientR) || !CoefficientUsable(p.CofficientG) ||
        !CoefficientUsable(p.CofficientB)) {
        stage->lError = kStageErrorParameter;
        return;
    }
    ColorToGrayState* s = InstallStageState(stage, NewStageState<ColorToGrayState>());
    if (s == nullptr) {
        return;
    }
    s->bPickChannel = p.ColorFilter != 0;
    s->dwChannel = p.ColorFilter == 0 ? 0 : p.ColorFilter - 1u;
    const double coefficient[3] = {p.CofficientR, p.CofficientG, p.CofficientB};
    for (int c = 0; c < 3; ++c) {
        s->dwWeight[c] = static_cast<DWORD>(coefficient[c] * kGreyDivisor);
        for (DWORD v = 0; v < 256; ++v) {
            s->dwProduct[c][v] = s->dwWeight[c] * v;
        }
    }
}

void CImageProcess::DoC24ToG8(CImageProcess_StageInformation* stage) {
    ConvertToGrey<1>(stage);
}

void CImageProcess::DoC24ToG16(CImageProcess_StageInformation* stage) {
    ConvertToGrey<2>(stage);
}
