// Error diffusion, G8ToErrorDiffusion: Floyd-Steinberg weights on the
// darkness (255 - grey), switched off where the neighbourhood shows an edge
// so that text edges stay sharp.
#include <cstdlib>

#include "image/bit_stream_writer.h"
#include "image/image_process.h"
#include "image/image_process_parameters.h"
#include "image/stage_access.h"
#include "image/stage_allocation.h"

namespace {

// Spare entries behind the two error rows; the last pixel of a line written
// to the second row stores its error in the first of them.
constexpr uint64_t kErrorStoreSpare = 45;
// Edge sums above this switch the diffusion off for the pixel.
constexpr int kEdgeLimit = 70;

struct ErrorDiffusionState : CImageProcess_StagePrivate {
    uint64_t qwLineCount = 0;
    std::unique_ptr<int16_t[]> pErrorStore;  // 2 * Pixel + 45 entries
    BitStreamCarry carry;
};

struct Decision {
    bool bWhite;
    int16_t nError;
};

// Black or white for v = error term + darkness, and the error passed on:
// v >= 256 black with error 0; 128..255 black with v - 255; 0..127 white
// with v; below 0 white with error 0. Written without branches, since on
// noisy pages every branch here would be a coin toss.
inline Decision Quantise(int v) {
    const bool black = v >= 128;
    const bool inRange = v >= 0 && v < 256;
    const int error = inRange ? v - (black ? 255 : 0) : 0;
    return {!black, static_cast<int16_t>(error)};
}

inline int EdgeSum(int d, int right, int below, int belowRight) {
    return std::abs(d - right) + std::abs(belowRight - below) + std::abs(d - below) +
           std::abs(belowRight - right);
}

// One line: `line` and `below` are grey values, read/written are the error
// rows (the written row may be the read row's neighbour in the store).
void DiffuseLine(const BYTE* __restrict line, const BYTE* __restrict below, DWORD pixels, const int16_t* read,
                 int16_t* written, BitStreamWriter& w) {
    const DWORD last = pixels - 1;
    for (DWORD x = 0; x < pixels; ++x) {
        const DWORD next = x < last ? x + 1 : x;
        const int d = 255 - line[x];
        const int dRight = 255 - line[next];
        const int dBelow = 255 - below[x];
        const int dBelowRight = 255 - below[next];
        const int r1 = read[next];
        const int r2 = x < last ? read[x + 2] : read[x];
        const int diffused = (1 * read[x] + 5 * r1 + 3 * r2 + 7 * written[x]) / 16;
        const int error = EdgeSum(d, dRight, dBelow, dBelowRight) <= kEdgeLimit ? diffused : 0;
        const Decision decision = Quantise(error + d);
        w.Push(decision.bWhite ? 0u : 1u);
        written[x + 1] = decision.nError;
    }
}

}  // namespace

void CImageProcess::InitG8ToErrorDiffusion(CImageProcess_StageInformation* stage) {
    const DWORD pixels = StageParameter<CImageProcess_Parameter_G8ToErrorDiffusion>(stage).Pixel;
    if (pixels == 0) {
        stage->lError = kStageErrorParameter;
        return;
    }
    ErrorDiffusionState* s = InstallStageState(stage, NewStageState<ErrorDiffusionState>());
    if (s == nullptr) {
        return;
    }
    s->pErrorStore = AllocateStageArray<int16_t>(2ull * pixels + kErrorStoreSpare);
    if (s->pErrorStore == nullptr) {
        stage->lError = kStageErrorMemory;
    }
}

void CImageProcess::ResetG8ToErrorDiffusion(CImageProcess_StageInformation* stage) {
    ErrorDiffusionState* s = StageState<ErrorDiffusionState>(stage);
    s->qwLineCount = 0;
    s->carry.Clear();
}

void CImageProcess::DoG8ToErrorDiffusion(CImageProcess_StageInformation* stage) {
    const DWORD pixels = StageParameter<CImageProcess_Parameter_G8ToErrorDiffusion>(stage).Pixel;
    ErrorDiffusionState& s = *StageState<ErrorDiffusionState>(stage);
    const uint64_t lines = stage->dwInputLength / pixels;
    if (!PrepareStageOutput(stage, s.carry.CompletedBytes(lines * pixels))) {
        return;
    }
    int16_t* rowA = s.pErrorStore.get();
    int16_t* rowB = rowA + pixels;
    if (s.qwLineCount == 0) {
        for (uint64_t i = 0; i < 2ull * pixels; ++i) {
            rowA[i] = -1;
        }
    }
    BitStreamWriter w(stage->pOutput, s.carry);
    const BYTE* in = stage->pInput;
    for (uint64_t k = 0; k < lines; ++k) {
        const BYTE* line = in + k * pixels;
        // The block's last line has no line below; it serves as its own.
        const BYTE* below = k + 1 < lines ? line + pixels : line;
        const bool even = (s.qwLineCount + k) % 2 == 0;
        DiffuseLine(line, below, pixels, even ? rowA : rowB, even ? rowB : rowA, w);
    }
    w.Save(&s.carry);
    s.qwLineCount += lines;
}

void CImageProcess::TerminateG8ToErrorDiffusion(CImageProcess_StageInformation* stage) {
    ErrorDiffusionState* s = StageState<ErrorDiffusionState>(stage);
    if (s != nullptr) {
        s->pErrorStore.reset();
    }
}
