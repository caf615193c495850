// Error diffusion, G8ToErrorDiffusion: Floyd-Steinberg weights on the
// darkness (255 - grey), switched off where the neighbourhood shows an edge
// so that text edges stay sharp.
#include <cstdlib>

#include "image/stages/bitonal/bit_compare8.h"
#include "image/stages/bitonal/bit_stream_writer.h"
#include "image/stages/bitonal/error_diffusion_quantise.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

// Spare entries behind the two error rows; the last pixel of a line written
// to the second row stores its error in the first of them.
constexpr uint64_t kErrorStoreSpare = 45;

struct ErrorDiffusionState : CImageProcess_StagePrivate {
    uint64_t qwLineCount = 0;
    std::unique_ptr<int16_t[]> pErrorStore;  // 2 * Pixel + 45 entries
    std::unique_ptr<BYTE[]> pWhite;          // decisions of two lines, before they are packed
    BitStreamCarry carry;
};

inline int EdgeSum(int d, int right, int below, int belowRight) {
    return std::abs(d - right) + std::abs(belowRight - below) + std::abs(d - below) +
           std::abs(belowRight - right);
}

// One line being diffused: `line` and `below` are grey values, read/written
// are the error rows (the written row may be the read row's neighbour in
// the store). The error last written stays in a register: pixel x reads
// written[x], which for x > 0 is what pixel x - 1 stored, and going through
// memory would put a store-to-load round trip on the serial path.
struct LineCursor {
    const BYTE* line;
    const BYTE* below;
    const int16_t* read;
    int16_t* written;
    BYTE* white;  // one byte per pixel: 1 white, 0 black
    int previous;  // written[x] for the next pixel x
};

LineCursor StartLine(const BYTE* line, const BYTE* below, const int16_t* read, int16_t* written, BYTE* white) {
    return {line, below, read, written, white, written[0]};
}

inline void DiffusePixel(LineCursor& c, DWORD x, DWORD last) {
    const DWORD next = x < last ? x + 1 : x;
    const int d = 255 - c.line[x];
    const int dRight = 255 - c.line[next];
    const int dBelow = 255 - c.below[x];
    const int dBelowRight = 255 - c.below[next];
    const int r1 = c.read[next];
    const int r2 = x < last ? c.read[x + 2] : c.read[x];
    const int diffused = DiffusedError(c.read[x], r1, r2, c.previous);
    const int error = EdgeSum(d, dRight, dBelow, dBelowRight) <= kEdgeLimit ? diffused : 0;
    const Decision decision = Quantise(error + d);
    c.white[x] = decision.bWhite ? 1 : 0;
    c.written[x + 1] = decision.nError;
    c.previous = decision.nError;
}

void DiffuseLine(LineCursor c, DWORD pixels) {
    DWORD x = 0;
    if (ImageVectorKernelsEnabled()) {
        x = static_cast<DWORD>(VectorDiffusePixels(c.line, c.below, c.read, c.written, c.white, pixels));
        c.previous = c.written[x];
    }
    for (; x < pixels; ++x) {
        DiffusePixel(c, x, pixels - 1);
    }
}

// An even line and the odd line after it, side by side. Pixel x of the odd
// line needs the even line's errors up to pixel x + 1, and the even line is
// past every error of its read row that the odd line overwrites, so running
// the odd line two pixels behind gives the order of one line after the
// other; the two serial error chains then overlap. (An even line cannot
// start early: its first pixel reads the odd line's last error.)
void DiffuseLinePair(LineCursor even, LineCursor odd, DWORD pixels) {
    constexpr DWORD kLag = 2;
    const DWORD last = pixels - 1;
    DWORD x = 0;
    for (; x < pixels && x < kLag; ++x) {
        DiffusePixel(even, x, last);
    }
    DWORD oddDone = 0;
    for (; x < pixels; ++x, ++oddDone) {
        DiffusePixel(even, x, last);
        DiffusePixel(odd, oddDone, last);
    }
    for (; oddDone < pixels; ++oddDone) {
        DiffusePixel(odd, oddDone, last);
    }
}

// The decisions of a line into the bit stream.
void PushDecisions(const BYTE* white, DWORD pixels, BitStreamWriter& w) {
    DWORD x = 0;
    for (; x < pixels && !w.Aligned(); ++x) {
        w.Push(white[x] != 0 ? 0u : 1u);
    }
    if (ImageVectorKernelsEnabled() && w.Aligned()) {
        const uint64_t packed = VectorPackWhiteBytes(white + x, w.Cursor(), pixels - x);
        w.Skip(packed / 8);
        x += static_cast<DWORD>(packed);
    }
#if KS_BIT_COMPARE8_AVAILABLE
    // A white byte of 1 is above a threshold of 0, a black 0 is not.
    for (; x + 8 <= pixels; x += 8) {
        w.PushByte(BlackBits8(LoadEight(white + x), 0));
    }
#endif
    for (; x < pixels; ++x) {
        w.Push(white[x] != 0 ? 0u : 1u);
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
    s->pWhite = AllocateStageArray<BYTE>(2ull * pixels);
    if (s->pErrorStore == nullptr || s->pWhite == nullptr) {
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
    BYTE* white0 = s.pWhite.get();
    BYTE* white1 = white0 + pixels;
    for (uint64_t k = 0; k < lines;) {
        const BYTE* line = in + k * pixels;
        // The block's last line has no line below; it serves as its own.
        const BYTE* below = k + 1 < lines ? line + pixels : line;
        const bool even = (s.qwLineCount + k) % 2 == 0;
        // The vector form runs line by line; so do odd lines and a last one.
        if (!even || k + 1 == lines || ImageVectorKernelsEnabled()) {
            DiffuseLine(StartLine(line, below, even ? rowA : rowB, even ? rowB : rowA, white0), pixels);
            PushDecisions(white0, pixels, w);
            ++k;
            continue;
        }
        const BYTE* next = line + pixels;
        const BYTE* belowNext = k + 2 < lines ? next + pixels : next;
        // The odd line's written[0] is never written, so it may be read now.
        DiffuseLinePair(StartLine(line, below, rowA, rowB, white0), StartLine(next, belowNext, rowB, rowA, white1),
                        pixels);
        PushDecisions(white0, pixels, w);
        PushDecisions(white1, pixels, w);
        k += 2;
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
