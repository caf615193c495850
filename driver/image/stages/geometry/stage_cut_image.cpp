// Margin cut, CutImage: drops bytes at the left and right of every line and
// the first dwCutTop lines of the page, or, with the delay ring, outputs the
// page dwCutTop lines late so that its last dwCutTop lines are cut instead.
#include <algorithm>
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"

namespace {

// Trims lines that arrive in blocks: Init turns pixel margins into byte counts, and Do copies the
// kept bytes. The line count, and the ring's contents and positions where there is one, carry over
// between Do calls, so a page may be split at any line. Reset rewinds them; Terminate frees the
// ring.
struct CutState : CImageProcess_StagePrivate {
    uint64_t qwLeft = 0;  // bytes cut at the left
    uint64_t qwKept = 0;  // bytes kept per line
    uint64_t qwLine = 0;  // bytes per source line
    uint64_t qwLineCount = 0;
    std::unique_ptr<BYTE[]> pRing;  // dwCutTop lines of kept bytes
    uint64_t qwRingSize = 0;
    uint64_t qwWrite = 0;
    uint64_t qwRead = 0;
};

bool UsesDelayRing(const CImageProcess_Parameter_CutImage& p) {
    return p.blDelayCutTop != 0 && p.dwCutTop != 0;
}

// Wrapping to 0 is exact only because size is a whole multiple of by, as qwRingSize is of qwKept.
uint64_t Advance(uint64_t position, uint64_t by, uint64_t size) {
    position += by;
    return position >= size ? 0 : position;
}

void CutWithRing(CutState& s, const BYTE* in, uint64_t lines, DWORD cutTop, BYTE* out) {
    for (uint64_t i = 0; i < lines; ++i, ++s.qwLineCount) {
        if (s.qwLineCount >= cutTop) {
            std::memcpy(out, s.pRing.get() + s.qwRead, s.qwKept);
            out += s.qwKept;
            s.qwRead = Advance(s.qwRead, s.qwKept, s.qwRingSize);
        }
        std::memcpy(s.pRing.get() + s.qwWrite, in + i * s.qwLine + s.qwLeft, s.qwKept);
        s.qwWrite = Advance(s.qwWrite, s.qwKept, s.qwRingSize);
    }
}

void CutDirect(CutState& s, const BYTE* in, uint64_t lines, DWORD cutTop, BYTE* out) {
    for (uint64_t i = 0; i < lines; ++i, ++s.qwLineCount) {
        if (s.qwLineCount >= cutTop) {
            std::memcpy(out, in + i * s.qwLine + s.qwLeft, s.qwKept);
            out += s.qwKept;
        }
    }
}

}  // namespace

void CImageProcess::InitCutImage(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_CutImage>(stage);
    // The 64-bit sum keeps two large margins from wrapping; Pixel 0 would make qwLine, the divisor
    // in DoCutImage, zero.
    if (p.Pixel == 0 || uint64_t(p.dwCutLeft) + p.dwCutRight > p.Pixel) {
        stage->lError = kStageErrorParameter;
        return;
    }
    CutState* s = InstallStageState(stage, NewStageState<CutState>());
    if (s == nullptr) {
        return;
    }
    const uint64_t k = p.blColor != 0 ? 3 : 1;
    s->qwLeft = k * p.dwCutLeft;
    s->qwKept = k * (uint64_t(p.Pixel) - p.dwCutLeft - p.dwCutRight);
    s->qwLine = k * p.Pixel;
    if (UsesDelayRing(p) && s->qwKept != 0) {
        s->qwRingSize = uint64_t(p.dwCutTop) * s->qwKept;
        s->pRing = AllocateStageArray<BYTE>(s->qwRingSize);
        if (s->pRing == nullptr) {
            stage->lError = kStageErrorMemory;
        }
    }
}

void CImageProcess::ResetCutImage(CImageProcess_StageInformation* stage) {
    CutState* s = StageState<CutState>(stage);
    // Old ring bytes may stay: from count 0, dwCutTop lines are stored before one is read.
    s->qwLineCount = 0;
    s->qwWrite = 0;
    s->qwRead = 0;
}

void CImageProcess::DoCutImage(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_CutImage>(stage);
    CutState& s = *StageState<CutState>(stage);
    const uint64_t lines = stage->dwInputLength / s.qwLine;
    const uint64_t first = s.qwLineCount;
    // Taken before the loops advance the count. With dwCutTop 5, 3 lines seen and 4 arriving, 2
    // are skipped and 2 output; the ring holds back equally many, so one size serves both paths.
    const uint64_t skipped = first >= p.dwCutTop ? 0 : std::min<uint64_t>(p.dwCutTop - first, lines);
    if (!PrepareStageOutput(stage, (lines - skipped) * s.qwKept)) {
        return;
    }
    if (s.pRing != nullptr) {
        CutWithRing(s, stage->pInput, lines, p.dwCutTop, stage->pOutput);
    } else {
        CutDirect(s, stage->pInput, lines, p.dwCutTop, stage->pOutput);
    }
}

void CImageProcess::TerminateCutImage(CImageProcess_StageInformation* stage) {
    CutState* s = StageState<CutState>(stage);
    if (s != nullptr) {
        s->pRing.reset();
    }
}
