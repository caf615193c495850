// Contact-sensor reordering, TolvaCisPack. The sensor's three segments are
// read in parallel, so a raw line interleaves them pixel by pixel; the map
// built at Init reads segment 0, then 1, then 2 (optionally mirrored), and
// each output line is a window of that order.
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/stages/packing/shuffle_plan.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

constexpr DWORD kSegments = 3;
constexpr DWORD kSegmentPixels600 = 1720;
constexpr DWORD kSegmentPixelsOther = 860;

struct TolvaCisState : CImageProcess_StagePrivate {
    // Source byte of every byte of the reordered line. 32-bit entries, so a
    // raw line longer than 64 KiB is still addressed correctly.
    std::unique_ptr<DWORD[]> pMap;
    uint64_t qwLinePixels = 0;  // L = 3 * S
    ShufflePlan plan;           // the map from dwLeft on as vector shuffles
};

DWORD SegmentPixels(DWORD resolution) {
    return resolution == 600 ? kSegmentPixels600 : kSegmentPixelsOther;
}

void BuildMap(const CImageProcess_Parameter_TolvaCisPack& p, TolvaCisState* s) {
    const uint64_t ps = p.dwPixelSize;
    const uint64_t segment = SegmentPixels(p.dwResolution);
    for (uint64_t c = 0; c < kSegments; ++c) {
        for (uint64_t x = 0; x < segment; ++x) {
            const uint64_t q = c * segment + x;
            const uint64_t target = p.blReverse != 0 ? s->qwLinePixels - 1 - q : q;
            for (uint64_t b = 0; b < ps; ++b) {
                s->pMap[target * ps + b] = static_cast<DWORD>(c * ps + x * kSegments * ps + b);
            }
        }
    }
}

}  // namespace

void CImageProcess::InitTolvaCisPack(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_TolvaCisPack>(stage);
    const uint64_t linePixels = uint64_t(kSegments) * SegmentPixels(p.dwResolution);
    if (p.dwPixelSize == 0 || p.dwPixels == 0 || uint64_t(p.dwLeft) + p.dwPixels > linePixels) {
        stage->lError = kStageErrorParameter;
        return;
    }
    TolvaCisState* s = InstallStageState(stage, NewStageState<TolvaCisState>());
    if (s == nullptr) {
        return;
    }
    s->qwLinePixels = linePixels;
    s->pMap = AllocateStageArray<DWORD>(linePixels * p.dwPixelSize);
    if (s->pMap == nullptr) {
        stage->lError = kStageErrorMemory;
        return;
    }
    BuildMap(p, s);
    // Without a plan the portable loop does the whole line.
    s->plan.Build(s->pMap.get() + uint64_t(p.dwLeft) * p.dwPixelSize, uint64_t(p.dwPixels) * p.dwPixelSize,
                  linePixels * p.dwPixelSize);
}

void CImageProcess::DoTolvaCisPack(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_TolvaCisPack>(stage);
    const TolvaCisState& s = *StageState<TolvaCisState>(stage);
    const uint64_t rawBytes = s.qwLinePixels * p.dwPixelSize;
    const uint64_t outBytes = uint64_t(p.dwPixels) * p.dwPixelSize;
    const uint64_t lines = stage->dwInputLength / rawBytes;
    if (!PrepareStageOutput(stage, lines * outBytes)) {
        return;
    }
    const DWORD* __restrict map = s.pMap.get() + uint64_t(p.dwLeft) * p.dwPixelSize;
    for (uint64_t l = 0; l < lines; ++l) {
        const BYTE* __restrict raw = stage->pInput + l * rawBytes;
        BYTE* __restrict out = stage->pOutput + l * outBytes;
        uint64_t j = 0;
        if (ImageVectorKernelsEnabled()) {
            j = VectorRunShufflePlan(s.plan, raw, out);
        }
        for (; j < outBytes; ++j) {
            out[j] = raw[map[j]];
        }
    }
}
