// Nearest-neighbour scaling, NearestScale, for 1-, 8- and 24-bit lines.
// Horizontally a map built once names the source sample of every output
// sample (a source bit for 1-bit lines); vertically each output line takes
// the nearest source line of the block.
#include <cstdint>
#include <cstring>

#include "image/chain/image_process.h"
#include "image/stages/geometry/scale_geometry.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"

namespace {

struct NearestState : CImageProcess_StagePrivate {
    ScaleLineCounter counter;
    std::unique_ptr<DWORD[]> pMap;  // one entry per output sample (byte, or bit at 1 bit per pixel)
    uint64_t qwMapEntries = 0;
};

// The map entry of output pixel i: the rounded source position, kept inside
// the source line (an up-scale by more than 2 would otherwise round past its
// last pixel).
DWORD SourcePixel(float ratio, DWORD i, DWORD lastPixel) {
    const double position = static_cast<double>(ratio) * i + 0.5;
    const uint64_t source = static_cast<uint64_t>(position);
    return static_cast<DWORD>(source < lastPixel ? source : lastPixel);
}

void BuildMap(const CImageProcess_Parameter_NearestScale& p, NearestState* s) {
    const float ratio = static_cast<float>(static_cast<double>(p.dwSrcWidth) / p.dwDestWidth);
    const ScaleLineSizes sizes = ScaleLineSizesOf(p);
    if (p.dwBitsPerPixel == 1) {
        // Only the bits of whole bytes belong to a 1-bit line.
        const DWORD lastBit = static_cast<DWORD>(sizes.qwInputLineBytes * 8 - 1);
        for (uint64_t i = 0; i < s->qwMapEntries; ++i) {
            s->pMap[i] = SourcePixel(ratio, static_cast<DWORD>(i), lastBit);
        }
        return;
    }
    const DWORD k = p.dwBitsPerPixel == 24 ? 3 : 1;
    for (DWORD i = 0; i < p.dwDestWidth; ++i) {
        const DWORD source = SourcePixel(ratio, i, p.dwSrcWidth - 1);
        for (DWORD c = 0; c < k; ++c) {
            s->pMap[uint64_t(i) * k + c] = source * k + c;
        }
    }
}

void MapBytes(const NearestState& s, const BYTE* source, BYTE* out) {
    const DWORD* map = s.pMap.get();
    for (uint64_t m = 0; m < s.qwMapEntries; ++m) {
        out[m] = source[map[m]];
    }
}

void MapBits(const NearestState& s, const BYTE* source, BYTE* out, uint64_t outBytes) {
    std::memset(out, 0, outBytes);
    const DWORD* map = s.pMap.get();
    for (uint64_t m = 0; m < s.qwMapEntries; ++m) {
        const DWORD bit = map[m];
        if (source[bit / 8] & (0x80u >> (bit % 8))) {
            out[m / 8] |= static_cast<BYTE>(0x80u >> (m % 8));
        }
    }
}

// Source line of output line j when the block grows (more output lines than
// input lines).
uint64_t UpscaledSourceLine(uint64_t j, uint64_t in, uint64_t out) {
    return j * in / out;
}

uint64_t DownscaledSourceLine(const CImageProcess_Parameter_NearestScale& p, uint64_t j, uint64_t in) {
    const double step = p.blUseYRateFraction != 0
                            ? static_cast<double>(p.dwYRateFraction[1]) / p.dwYRateFraction[0]
                            : static_cast<double>(p.dwSrcLength) / p.dwDestLength;
    const uint64_t line = static_cast<uint64_t>(step * static_cast<double>(j) + 0.5);
    return line < in ? line : in - 1;
}

}  // namespace

void CImageProcess::InitNearestScale(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_NearestScale>(stage);
    if (!ScaleParametersUsable(p, true)) {
        stage->lError = kStageErrorParameter;
        return;
    }
    NearestState* s = InstallStageState(stage, NewStageState<NearestState>());
    if (s == nullptr) {
        return;
    }
    const ScaleLineSizes sizes = ScaleLineSizesOf(p);
    s->qwMapEntries = p.dwBitsPerPixel == 1 ? sizes.qwOutputLineBytes * 8 : sizes.qwOutputLineBytes;
    s->pMap = AllocateStageArray<DWORD>(s->qwMapEntries);
    if (s->pMap == nullptr) {
        stage->lError = kStageErrorMemory;
        return;
    }
    BuildMap(p, s);
}

void CImageProcess::ResetNearestScale(CImageProcess_StageInformation* stage) {
    StageState<NearestState>(stage)->counter.Reset();
}

void CImageProcess::DoNearestScale(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_NearestScale>(stage);
    NearestState& s = *StageState<NearestState>(stage);
    const ScaleLineSizes sizes = ScaleLineSizesOf(p);
    const uint64_t in = stage->dwInputLength / sizes.qwInputLineBytes;
    const uint64_t out = s.counter.OutputLines(p, in);
    if (!PrepareStageOutput(stage, out * sizes.qwOutputLineBytes)) {
        return;
    }
    uint64_t previous = UINT64_MAX;
    for (uint64_t j = 0; j < out; ++j) {
        BYTE* line = stage->pOutput + j * sizes.qwOutputLineBytes;
        const uint64_t source = out > in ? UpscaledSourceLine(j, in, out) : DownscaledSourceLine(p, j, in);
        if (out > in && source == previous) {
            std::memcpy(line, line - sizes.qwOutputLineBytes, sizes.qwOutputLineBytes);
            continue;
        }
        previous = source;
        const BYTE* sourceLine = stage->pInput + source * sizes.qwInputLineBytes;
        if (p.dwBitsPerPixel == 1) {
            MapBits(s, sourceLine, line, sizes.qwOutputLineBytes);
        } else {
            MapBytes(s, sourceLine, line);
        }
    }
}

void CImageProcess::TerminateNearestScale(CImageProcess_StageInformation* stage) {
    NearestState* s = StageState<NearestState>(stage);
    if (s != nullptr) {
        s->pMap.reset();
    }
}
