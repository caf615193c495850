// Colour to grey, C24ToG8 and C24ToG16: a weighted sum of R, G and B in
// integer arithmetic (weights are the coefficients times 10000, truncated),
// or one channel taken as it is.
#include <cmath>
#include <cstring>

#include "image/stages/geometry/byte_doubling.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

constexpr DWORD kGreyDivisor = 10000;
// Coefficients above this would let the weighted sum leave 32 bits.
constexpr double kMaxCoefficient = 100.0;

// The division by 10000 as a multiplication: for sums S below 2^30 (weights
// up to 100 give at most 7.65e8), floor(S / 10000) is (S * kReciprocal) >>
// kReciprocalShift, since kReciprocal * 10000 exceeds 2^45 by 1168 and
// 2^30 * 1168 stays below 2^45. The factor is folded into the tables.
constexpr uint64_t kReciprocal = 3518437209ull;
constexpr unsigned kReciprocalShift = 45;

struct ColorToGrayState : CImageProcess_StagePrivate {
    bool bPickChannel = false;
    bool bVectorWeights = false;  // every weight fits the vector kernel's 16-bit lanes
    DWORD dwChannel = 0;
    DWORD dwWeight[3] = {0, 0, 0};
    // weight times sample times kReciprocal, per channel, so a pixel costs
    // three lookups, two additions and a shift
    uint64_t qwProduct[3][256] = {};
};

bool CoefficientUsable(double c) {
    return std::isfinite(c) && c >= 0.0 && c <= kMaxCoefficient;
}

template <bool pickChannel>
void ConvertPixels(const ColorToGrayState& s, const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    const uint64_t* __restrict wr = s.qwProduct[0];
    const uint64_t* __restrict wg = s.qwProduct[1];
    const uint64_t* __restrict wb = s.qwProduct[2];
    const DWORD channel = s.dwChannel;
    uint64_t i = 0;
    if (pickChannel && ImageVectorKernelsEnabled()) {
        i = VectorPickChannel(in, out, pixels, channel);
    }
    if (!pickChannel && s.bVectorWeights && ImageVectorKernelsEnabled()) {
        i = VectorWeightedGrey(in, out, pixels, s.dwWeight);
    }
    for (; i < pixels; ++i) {
        const BYTE* rgb = in + 3 * i;
        out[i] = pickChannel ? rgb[channel]
                             : static_cast<BYTE>((wr[rgb[0]] + wg[rgb[1]] + wb[rgb[2]]) >> kReciprocalShift);
    }
}

// Sixteen-bit grey is the eight-bit grey with every byte written twice; the
// grey of a run of pixels goes through a small buffer so the doubling runs
// as vector interleaves.
template <bool pickChannel>
void ConvertPixelsToG16(const ColorToGrayState& s, const BYTE* __restrict in, BYTE* __restrict out,
                        uint64_t pixels) {
    constexpr uint64_t kRun = 256;
    BYTE grey[kRun];
    for (uint64_t i = 0; i < pixels; i += kRun) {
        const uint64_t n = pixels - i < kRun ? pixels - i : kRun;
        ConvertPixels<pickChannel>(s, in + 3 * i, grey, n);
        DoubleBytes(grey, out + 2 * i, n);
    }
}

template <unsigned samplesPerPixel, bool pickChannel>
void ConvertLine(const ColorToGrayState& s, const BYTE* in, BYTE* out, uint64_t pixels) {
    if (samplesPerPixel == 1) {
        ConvertPixels<pickChannel>(s, in, out, pixels);
    } else {
        ConvertPixelsToG16<pickChannel>(s, in, out, pixels);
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
        ConvertLine<samplesPerPixel, true>(s, stage->pInput, stage->pOutput, pixels);
    } else {
        ConvertLine<samplesPerPixel, false>(s, stage->pInput, stage->pOutput, pixels);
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
            s->qwProduct[c][v] = uint64_t(s->dwWeight[c]) * v * kReciprocal;
        }
    }
    s->bVectorWeights = s->dwWeight[0] < kVectorGreyWeightLimit && s->dwWeight[1] < kVectorGreyWeightLimit &&
                        s->dwWeight[2] < kVectorGreyWeightLimit;
}

void CImageProcess::DoC24ToG8(CImageProcess_StageInformation* stage) {
    ConvertToGrey<1>(stage);
}

void CImageProcess::DoC24ToG16(CImageProcess_StageInformation* stage) {
    ConvertToGrey<2>(stage);
}
