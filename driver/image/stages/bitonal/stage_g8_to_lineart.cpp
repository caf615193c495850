// Threshold, G8ToLineart: a grey value above the threshold becomes white
// (bit cleared); values up to and including it stay black.
#include <cstring>

#include "image/stages/bitonal/bit_compare8.h"
#include "image/stages/bitonal/bit_stream_writer.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

struct LineartState : CImageProcess_StagePrivate {
    // The only state between blocks: one threshold serves every pixel, so no line count is needed.
    BitStreamCarry carry;
};

inline DWORD Black(BYTE value, BYTE threshold) {
    return value <= threshold ? 1u : 0u;
}

}  // namespace

void CImageProcess::InitG8ToLineart(CImageProcess_StageInformation* stage) {
    // DoG8ToLineart divides by Pixel, so zero is refused before any state is installed.
    if (StageParameter<CImageProcess_Parameter_G8ToLineart>(stage).Pixel == 0) {
        stage->lError = kStageErrorParameter;
        return;
    }
    InstallStageState(stage, NewStageState<LineartState>());
}

void CImageProcess::ResetG8ToLineart(CImageProcess_StageInformation* stage) {
    // Drops up to 7 pending bits, so the next output starts on a fresh byte.
    StageState<LineartState>(stage)->carry.Clear();
}

void CImageProcess::DoG8ToLineart(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_G8ToLineart>(stage);
    LineartState& s = *StageState<LineartState>(stage);
    // A trailing partial line is left out. Lines need no loop of their own, as the threshold
    // ignores position: with Pixel 10, 25 input bytes give one run of 20 pixels. With 3 bits
    // carried in, that completes 2 bytes and leaves 7 bits.
    const uint64_t pixels = uint64_t(stage->dwInputLength / p.Pixel) * p.Pixel;
    if (!PrepareStageOutput(stage, s.carry.CompletedBytes(pixels))) {
        return;
    }
    const BYTE* __restrict in = stage->pInput;
    const BYTE threshold = p.bThreshold;
    BitStreamWriter w(stage->pOutput, s.carry);
    uint64_t i = 0;
    // Completes the carried byte first, since PushByte and Cursor need an aligned writer. If the
    // block ends before that, i equals pixels and the loops below do nothing.
    for (; i < pixels && !w.Aligned(); ++i) {
        w.Push(Black(in[i], threshold));
    }
    if (ImageVectorKernelsEnabled()) {
        BYTE eight[8];
        // The kernel takes a row of eight thresholds, one per bit position; here all are equal.
        std::memset(eight, threshold, sizeof eight);
        const uint64_t done = VectorBlackBits(in + i, eight, w.Cursor(), pixels - i);
        w.Skip(done / 8);
        i += done;
    }
#if KS_BIT_COMPARE8_AVAILABLE
    const BitCompareVector thresholds16 = LoadSixteenSame(threshold);
    for (; i + 16 <= pixels; i += 16) {
        BYTE two[2];
        BlackBits16(LoadSixteen(in + i), thresholds16, two);
        w.PushByte(two[0]);
        w.PushByte(two[1]);
    }
    const uint64_t thresholds = BroadcastByte(threshold);
    for (; i + 8 <= pixels; i += 8) {
        w.PushByte(BlackBits8(LoadEight(in + i), thresholds));
    }
#endif
    // Finds work only where the compare loops above are compiled out; they leave fewer than 8
    // pixels.
    for (; i + 8 <= pixels; i += 8) {
        DWORD byte = 0;
        for (int k = 0; k < 8; ++k) {
            byte |= Black(in[i + k], threshold) << (7 - k);
        }
        w.PushByte(static_cast<BYTE>(byte));
    }
    // The last 0 to 7 pixels stay in the writer as pending bits for Save.
    for (; i < pixels; ++i) {
        w.Push(Black(in[i], threshold));
    }
    w.Save(&s.carry);
}
