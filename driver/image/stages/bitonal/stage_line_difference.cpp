// Colour line alignment, LineDifference: a sensor that sees R, G and B on
// lines dwSkipLines[c] apart delivers each channel late by that many lines.
// Output line k has R from input line dwSkipLines[0] + k, G from
// dwSkipLines[1] + k and B from dwSkipLines[2] + k; the first M input lines
// (M the largest skip; one line when all skips are 0) only prime the stage.
//
// Whole input lines are kept: a ring holds the last M lines of the page, so
// an output line is three source lines merged byte by byte under a fixed
// R, G, B mask, which runs on whole vectors instead of single samples.
#include <algorithm>
#include <cstring>

#include "image/stages/colour/channel_select.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"

namespace {

struct LineDifferenceState : CImageProcess_StagePrivate {
    uint64_t qwMaxSkip = 0;        // M
    uint64_t qwPrimingLines = 1;   // input lines that yield no output
    uint64_t qwLate[3] = {0, 0, 0};  // M - dwSkipLines[c]: how far back channel c is read
    uint64_t qwLineCount = 0;      // input lines of the page so far
    std::unique_ptr<BYTE[]> pRing;  // line j of the page in slot j mod M
};

// Input line j of the page while a block starting at line `first` is worked.
const BYTE* PageLine(const LineDifferenceState& s, const BYTE* block, uint64_t first, uint64_t j,
                     uint64_t lineBytes) {
    if (j >= first) {
        return block + (j - first) * lineBytes;
    }
    return s.pRing.get() + (j % s.qwMaxSkip) * lineBytes;
}

// Keeps the last M lines of the page for the next block.
void KeepLastLines(LineDifferenceState& s, const BYTE* block, uint64_t first, uint64_t lines, uint64_t lineBytes) {
    if (s.qwMaxSkip == 0) {
        return;
    }
    const uint64_t end = first + lines;
    for (uint64_t j = std::max(first, end > s.qwMaxSkip ? end - s.qwMaxSkip : 0); j < end; ++j) {
        std::memcpy(s.pRing.get() + (j % s.qwMaxSkip) * lineBytes, block + (j - first) * lineBytes, lineBytes);
    }
}

}  // namespace

void CImageProcess::InitLineDifference(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_LineDifference>(stage);
    if (p.Pixel == 0) {
        stage->lError = kStageErrorParameter;
        return;
    }
    LineDifferenceState* s = InstallStageState(stage, NewStageState<LineDifferenceState>());
    if (s == nullptr) {
        return;
    }
    const DWORD m = std::max({p.dwSkipLines[0], p.dwSkipLines[1], p.dwSkipLines[2]});
    s->qwMaxSkip = m;
    s->qwPrimingLines = m == 0 ? 1 : m;
    for (int c = 0; c < 3; ++c) {
        s->qwLate[c] = m - p.dwSkipLines[c];
    }
    if (m != 0) {
        s->pRing = AllocateStageArray<BYTE>(uint64_t(m) * 3 * p.Pixel);
        if (s->pRing == nullptr) {
            stage->lError = kStageErrorMemory;
        }
    }
}

void CImageProcess::ResetLineDifference(CImageProcess_StageInformation* stage) {
    StageState<LineDifferenceState>(stage)->qwLineCount = 0;
}

void CImageProcess::DoLineDifference(CImageProcess_StageInformation* stage) {
    const DWORD pixels = StageParameter<CImageProcess_Parameter_LineDifference>(stage).Pixel;
    LineDifferenceState& s = *StageState<LineDifferenceState>(stage);
    const uint64_t lineBytes = 3ull * pixels;
    const uint64_t lines = stage->dwInputLength / lineBytes;
    // Priming lines yield nothing; the output never exceeds the input.
    if (!CImageProcess::ResizeStageBuffer(stage, lines * lineBytes)) {
        return;
    }
    const BYTE* block = stage->pInput;
    const uint64_t first = s.qwLineCount;
    uint64_t produced = 0;
    for (uint64_t i = std::max(first, s.qwPrimingLines); i < first + lines; ++i, ++produced) {
        const BYTE* red = PageLine(s, block, first, i - s.qwLate[0], lineBytes);
        const BYTE* green = PageLine(s, block, first, i - s.qwLate[1], lineBytes);
        const BYTE* blue = PageLine(s, block, first, i - s.qwLate[2], lineBytes);
        SelectChannels(red, green, blue, stage->pOutput + produced * lineBytes, lineBytes);
    }
    KeepLastLines(s, block, first, lines, lineBytes);
    s.qwLineCount = first + lines;
    stage->dwOutputLength = static_cast<DWORD>(produced * lineBytes);
}

void CImageProcess::TerminateLineDifference(CImageProcess_StageInformation* stage) {
    LineDifferenceState* s = StageState<LineDifferenceState>(stage);
    if (s != nullptr) {
        s->pRing.reset();
    }
}
