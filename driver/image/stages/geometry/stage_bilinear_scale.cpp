// Bilinear scaling, BiLinearScale, for 8- and 24-bit lines, in 2^-23 fixed
// point. Horizontal taps are built once; vertical taps are worked out per
// block from a fractional position carried over from the previous block, and
// taps before the block's first line read the last lines of the previous
// block from a carry store.
#include <algorithm>
#include <cstring>

#include "image/stages/geometry/bilinear_taps.h"
#include "image/chain/image_process.h"
#include "image/stages/geometry/scale_geometry.h"
#include "image/stages/packing/shuffle_plan.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

struct HorizontalTap {
    DWORD dwIndex0;  // first byte of the first source pixel
    DWORD dwIndex1;  // first byte of the second source pixel
    DWORD dwWeight0;
    DWORD dwWeight1;
};

struct BilinearState : CImageProcess_StagePrivate {
    ScaleLineCounter counter;
    uint64_t qwInBytes = 0;   // bytes per source line
    uint64_t qwOutBytes = 0;  // bytes per output line
    uint64_t qwPixelBytes = 1;  // 1 or 3
    uint64_t qwOutPixels = 0;
    // Horizontal taps per output pixel, together so one load brings them.
    std::unique_ptr<HorizontalTap[]> pTaps;
    // Horizontally interpolated rows (already shifted down to 8 bits) of the
    // two source lines used last, keyed by the line's address.
    std::unique_ptr<BYTE[]> pRow[2];
    const BYTE* pRowSource[2] = {nullptr, nullptr};
    int nNextRowSlot = 0;
    double fCarry = 0.0;  // the block's first position is -fCarry
    // The last C source lines of the previous block (not kept in ratio form).
    std::unique_ptr<BYTE[]> pCarryStore;
    uint64_t qwCarryLines = 0;
    // The horizontal taps byte by byte for the vector form: the two source
    // bytes of every output byte as planned shuffles, and the weights.
    ShufflePlan firstTaps;
    ShufflePlan secondTaps;
    std::unique_ptr<uint32_t[]> pHighWeights;  // split weight pairs, in the kernel's order
    std::unique_ptr<uint32_t[]> pLowWeights;
};

double VerticalStep(const CImageProcess_Parameter_BiLinearScale& p) {
    if (p.blUseYRateFraction != 0) {
        return static_cast<double>(p.dwYRateFraction[1]) / p.dwYRateFraction[0];
    }
    // A one-line page has no second position; the step is then never used
    // for output.
    const DWORD gaps = p.dwDestLength > 1 ? p.dwDestLength - 1 : 1;
    return static_cast<double>(p.dwSrcLength - 1) / gaps;
}

bool BuildHorizontalTaps(const CImageProcess_Parameter_BiLinearScale& p, BilinearState* s) {
    const uint64_t n = s->qwPixelBytes;
    s->pTaps = AllocateStageArray<HorizontalTap>(p.dwDestWidth);
    if (s->pTaps == nullptr) {
        return false;
    }
    const double step = static_cast<double>(p.dwSrcWidth) / p.dwDestWidth;
    const int64_t last = int64_t(p.dwSrcWidth) - 1;
    double position = 0.0;
    bool beyond = false;
    for (uint64_t i = 0; i < p.dwDestWidth; ++i, position += step) {
        BilinearTaps t = BilinearTapsAt(beyond ? static_cast<double>(last) + 1.0 : position, last);
        beyond = beyond || t.bBeyond;
        s->pTaps[i] = {static_cast<DWORD>(t.index0 * n), static_cast<DWORD>(std::min(t.index1, last) * n),
                       t.weight0, t.weight1};
    }
    return true;
}

// The vector form's byte-by-byte taps; without them (memory short, or
// taps too far apart for the shuffles) the portable loop does every row.
void PlanHorizontalTaps(BilinearState* s) {
    const uint64_t bytes = s->qwOutBytes;
    const uint64_t n = s->qwPixelBytes;
    std::unique_ptr<DWORD[]> first = AllocateStageArray<DWORD>(bytes);
    std::unique_ptr<DWORD[]> second = AllocateStageArray<DWORD>(bytes);
    // The kernel's order is that of whole runs.
    const uint64_t weightEntries = (bytes + kVectorBlendRun - 1) / kVectorBlendRun * kVectorBlendRun;
    s->pHighWeights = AllocateStageArray<uint32_t>(weightEntries);
    s->pLowWeights = AllocateStageArray<uint32_t>(weightEntries);
    if (first == nullptr || second == nullptr || s->pHighWeights == nullptr || s->pLowWeights == nullptr) {
        return;
    }
    for (uint64_t i = 0; i < bytes; ++i) {
        const HorizontalTap& t = s->pTaps[i / n];
        first[i] = t.dwIndex0 + DWORD(i % n);
        second[i] = t.dwIndex1 + DWORD(i % n);
        const VectorBlendWeights pairs = VectorSplitBlendWeights(t.dwWeight0, t.dwWeight1);
        const uint64_t at = VectorBlendPairIndex(i);
        s->pHighWeights[at] = pairs.dwHigh;
        s->pLowWeights[at] = pairs.dwLow;
    }
    if (!s->firstTaps.Build(first.get(), bytes, s->qwInBytes) ||
        !s->secondTaps.Build(second.get(), bytes, s->qwInBytes)) {
        s->firstTaps = ShufflePlan();
        s->secondTaps = ShufflePlan();
    }
}

// Output bytes [0, n) of a row by the vector form.
uint64_t InterpolateRowBytes(const BilinearState& s, const BYTE* source, BYTE* row) {
    if (!ImageVectorKernelsEnabled() || s.firstTaps.Groups() == 0) {
        return 0;
    }
    return VectorInterpolateRow(s.firstTaps, s.secondTaps, s.pHighWeights.get(), s.pLowWeights.get(), source, row);
}

template <unsigned n>
void InterpolateRow(const BilinearState& s, const BYTE* __restrict source, BYTE* __restrict row) {
    const HorizontalTap* __restrict taps = s.pTaps.get();
    // The pixel that holds the first byte left undone is done again whole.
    for (uint64_t x = InterpolateRowBytes(s, source, row) / n; x < s.qwOutPixels; ++x) {
        const HorizontalTap t = taps[x];
        const BYTE* a = source + t.dwIndex0;
        const BYTE* b = source + t.dwIndex1;
        for (unsigned c = 0; c < n; ++c) {
            const uint32_t h = a[c] * t.dwWeight0 + b[c] * t.dwWeight1;
            row[x * n + c] = static_cast<BYTE>(h >> kBilinearShift);
        }
    }
}

// The horizontally interpolated row of one source line, from the cache when
// that line was the last or the one before.
const BYTE* InterpolatedRow(BilinearState& s, const BYTE* source) {
    for (int slot = 0; slot < 2; ++slot) {
        if (s.pRowSource[slot] == source) {
            return s.pRow[slot].get();
        }
    }
    const int slot = s.nNextRowSlot;
    s.nNextRowSlot ^= 1;
    BYTE* row = s.pRow[slot].get();
    if (s.qwPixelBytes == 3) {
        InterpolateRow<3>(s, source, row);
    } else {
        InterpolateRow<1>(s, source, row);
    }
    s.pRowSource[slot] = source;
    return row;
}

// Source line of vertical tap index m of a block of `in` lines.
const BYTE* SourceLine(const BilinearState& s, const BYTE* block, int64_t m) {
    if (m >= 0) {
        return block + uint64_t(m) * s.qwInBytes;
    }
    if (s.pCarryStore == nullptr) {
        // Ratio form keeps no earlier lines: the block's first line serves.
        return block;
    }
    const int64_t carried = std::max<int64_t>(m + int64_t(s.qwCarryLines), 0);
    return s.pCarryStore.get() + uint64_t(carried) * s.qwInBytes;
}

// w0 + w1 never exceeds 2^23, so (w0 a + w1 b) >> 23 stays within 0..255
// and the clamp to 255 of the formula never acts.
inline BYTE Blend(uint32_t w0, BYTE a, uint32_t w1, BYTE b) {
    return static_cast<BYTE>((w0 * a + w1 * b) >> kBilinearShift);
}

void InterpolateLine(BilinearState& s, const BYTE* block, const BilinearTaps& t, BYTE* __restrict out) {
    // A tap of weight 0 contributes nothing and its line is not read.
    const BYTE* row0 = t.weight0 != 0 ? InterpolatedRow(s, SourceLine(s, block, t.index0)) : nullptr;
    const BYTE* row1 = t.weight1 != 0 ? InterpolatedRow(s, SourceLine(s, block, t.index1)) : nullptr;
    const uint64_t bytes = s.qwOutBytes;
    if (row0 == nullptr || row1 == nullptr) {
        const BYTE* __restrict row = row0 != nullptr ? row0 : row1;
        const uint32_t w = row0 != nullptr ? t.weight0 : t.weight1;
        if (w == kBilinearOne) {
            std::memcpy(out, row, bytes);  // (v * 2^23) >> 23 is v
            return;
        }
        for (uint64_t b = 0; b < bytes; ++b) {
            out[b] = Blend(w, row[b], 0, 0);
        }
        return;
    }
    const BYTE* __restrict a = row0;
    const BYTE* __restrict c = row1;
    const uint32_t w0 = t.weight0;
    const uint32_t w1 = t.weight1;
    uint64_t b = 0;
    if (ImageVectorKernelsEnabled()) {
        b = VectorBlendRows(a, c, w0, w1, out, bytes);
    }
    for (; b + 4 <= bytes; b += 4) {
        out[b] = Blend(w0, a[b], w1, c[b]);
        out[b + 1] = Blend(w0, a[b + 1], w1, c[b + 1]);
        out[b + 2] = Blend(w0, a[b + 2], w1, c[b + 2]);
        out[b + 3] = Blend(w0, a[b + 3], w1, c[b + 3]);
    }
    for (; b < bytes; ++b) {
        out[b] = Blend(w0, a[b], w1, c[b]);
    }
}

// Keeps the last C source lines for the next block; a short block shifts the
// older lines up so the store always holds the most recent lines in order.
void UpdateCarryStore(BilinearState& s, const BYTE* block, uint64_t in) {
    if (s.pCarryStore == nullptr) {
        return;
    }
    BYTE* store = s.pCarryStore.get();
    const uint64_t c = s.qwCarryLines;
    if (in >= c) {
        std::memcpy(store, block + (in - c) * s.qwInBytes, c * s.qwInBytes);
        return;
    }
    std::memmove(store, store + in * s.qwInBytes, (c - in) * s.qwInBytes);
    std::memcpy(store + (c - in) * s.qwInBytes, block, in * s.qwInBytes);
}

}  // namespace

void CImageProcess::InitBiLinearScale(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_BiLinearScale>(stage);
    if (!ScaleParametersUsable(p, false)) {
        stage->lError = kStageErrorParameter;
        return;
    }
    BilinearState* s = InstallStageState(stage, NewStageState<BilinearState>());
    if (s == nullptr) {
        return;
    }
    const ScaleLineSizes sizes = ScaleLineSizesOf(p);
    s->qwInBytes = sizes.qwInputLineBytes;
    s->qwOutBytes = sizes.qwOutputLineBytes;
    s->qwPixelBytes = p.dwBitsPerPixel / 8;
    s->qwOutPixels = p.dwDestWidth;
    s->pRow[0] = AllocateStageArray<BYTE>(s->qwOutBytes);
    s->pRow[1] = AllocateStageArray<BYTE>(s->qwOutBytes);
    bool ok = s->pRow[0] != nullptr && s->pRow[1] != nullptr && BuildHorizontalTaps(p, s);
    if (ok) {
        PlanHorizontalTaps(s);
    }
    if (ok && p.blUseYRateFraction == 0) {
        s->qwCarryLines = p.dwSrcLength / p.dwDestLength + 1;
        s->pCarryStore = AllocateStageArray<BYTE>(s->qwCarryLines * s->qwInBytes);
        ok = s->pCarryStore != nullptr;
    }
    if (!ok) {
        stage->lError = kStageErrorMemory;
    }
}

void CImageProcess::ResetBiLinearScale(CImageProcess_StageInformation* stage) {
    BilinearState* s = StageState<BilinearState>(stage);
    s->counter.Reset();
    s->fCarry = 0.0;
}

void CImageProcess::DoBiLinearScale(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_BiLinearScale>(stage);
    BilinearState& s = *StageState<BilinearState>(stage);
    const uint64_t in = stage->dwInputLength / s.qwInBytes;
    const uint64_t out = s.counter.OutputLines(p, in);
    if (!PrepareStageOutput(stage, out * s.qwOutBytes) || out == 0 || in == 0) {
        return;
    }
    // Rows cached from the previous block belong to other data.
    s.pRowSource[0] = s.pRowSource[1] = nullptr;
    const double step = VerticalStep(p);
    const int64_t last = int64_t(in) - 1;
    double position = -s.fCarry;
    bool beyond = false;
    for (uint64_t j = 0; j < out; ++j, position += step) {
        const BilinearTaps t = BilinearTapsAt(beyond ? static_cast<double>(last) + 1.0 : position, last);
        beyond = beyond || t.bBeyond;
        InterpolateLine(s, stage->pInput, t, stage->pOutput + j * s.qwOutBytes);
    }
    s.fCarry = beyond ? 0.0 : static_cast<double>(in) - position;
    UpdateCarryStore(s, stage->pInput, in);
}

void CImageProcess::TerminateBiLinearScale(CImageProcess_StageInformation* stage) {
    BilinearState* s = StageState<BilinearState>(stage);
    if (s == nullptr) {
        return;
    }
    s->pTaps.reset();
    s->pRow[0].reset();
    s->pRow[1].reset();
    s->pCarryStore.reset();
}
