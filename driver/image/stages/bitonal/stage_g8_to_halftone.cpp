// Ordered halftone, G8ToHalftone: each grey value is compared with an 8x8
// threshold matrix; the matrix row follows the page line, the column follows
// the output bit's position within its byte.
#include <cstring>

#include "halftone_table.h"
#include "image/stages/bitonal/bit_compare8.h"
#include "image/stages/bitonal/bit_stream_writer.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

constexpr unsigned kHalftonePatterns = KS_HALFTONE_PATTERNS;

// A pixel above its threshold is white; at or below it stays black.
inline DWORD Black(BYTE value, BYTE threshold) {
    return value <= threshold ? 1u : 0u;
}

struct HalftoneState : CImageProcess_StagePrivate {
    uint64_t qwLineCount = 0;
    BYTE bMatrix[64] = {};
    BitStreamCarry carry;
};

}  // namespace

void CImageProcess::InitG8ToHalftone(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_G8ToHalftone>(stage);
    if (p.Pixel == 0) {
        stage->lError = kStageErrorParameter;
        return;
    }
    HalftoneState* s = InstallStageState(stage, NewStageState<HalftoneState>());
    if (s == nullptr) {
        return;
    }
    if (p.blCustomHalftoneTable != 0) {
        std::memcpy(s->bMatrix, p.bHalftoneTable, sizeof(s->bMatrix));
    } else {
        // An index beyond the shared table falls back to pattern 0.
        const unsigned pattern = p.bTableIndex < kHalftonePatterns ? p.bTableIndex : 0;
        std::memcpy(s->bMatrix, CImageProcess_HalftoneTable + pattern * KS_HALFTONE_PATTERN_BYTES,
                    sizeof(s->bMatrix));
    }
}

void CImageProcess::ResetG8ToHalftone(CImageProcess_StageInformation* stage) {
    HalftoneState* s = StageState<HalftoneState>(stage);
    s->qwLineCount = 0;
    s->carry.Clear();
}

void CImageProcess::DoG8ToHalftone(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_G8ToHalftone>(stage);
    HalftoneState& s = *StageState<HalftoneState>(stage);
    const uint64_t lines = stage->dwInputLength / p.Pixel;
    if (!PrepareStageOutput(stage, s.carry.CompletedBytes(lines * p.Pixel))) {
        return;
    }
    BitStreamWriter w(stage->pOutput, s.carry);
    // The matrix column is the output bit's place in its byte.
    DWORD column = s.carry.dwCount;
    // Asked once a block: a line costs little more than the asking.
    const bool vectors = ImageVectorKernelsEnabled();
    for (uint64_t k = 0; k < lines; ++k) {
        const BYTE* __restrict row = s.bMatrix + ((s.qwLineCount + k) % 8) * 8;
        const BYTE* __restrict line = stage->pInput + k * p.Pixel;
        DWORD x = 0;
        for (; x < p.Pixel && !w.Aligned(); ++x, column = (column + 1) & 7) {
            w.Push(Black(line[x], row[column]));
        }
        // Aligned output puts the matrix column back at 0.
        if (vectors) {
            const uint64_t done = VectorBlackBits(line + x, row, w.Cursor(), p.Pixel - x);
            w.Skip(done / 8);
            x += static_cast<DWORD>(done);
        }
#if KS_BIT_COMPARE8_AVAILABLE
        // Aligned output puts the matrix column back at 0: two bytes' worth
        // of pixels meet the row twice.
        BYTE rowTwice[16];
        std::memcpy(rowTwice, row, 8);
        std::memcpy(rowTwice + 8, row, 8);
        const BitCompareVector thresholds16 = LoadSixteen(rowTwice);
        for (; x + 16 <= p.Pixel; x += 16) {
            BYTE two[2];
            BlackBits16(LoadSixteen(line + x), thresholds16, two);
            w.PushByte(two[0]);
            w.PushByte(two[1]);
        }
        const uint64_t thresholds = LoadEight(row);
        for (; x + 8 <= p.Pixel; x += 8) {
            w.PushByte(BlackBits8(LoadEight(line + x), thresholds));
        }
#endif
        for (; x + 8 <= p.Pixel; x += 8) {
            DWORD byte = 0;
            for (int c = 0; c < 8; ++c) {
                byte |= Black(line[x + c], row[c]) << (7 - c);
            }
            w.PushByte(static_cast<BYTE>(byte));
        }
        for (; x < p.Pixel; ++x, column = (column + 1) & 7) {
            w.Push(Black(line[x], row[column]));
        }
    }
    w.Save(&s.carry);
    s.qwLineCount += lines;
}
