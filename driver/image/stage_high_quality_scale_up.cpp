// Pixel replication, HighQualityScaleUp: every output pixel copies the
// source pixel it falls on, in both directions; each block is scaled on its
// own, with no running count.
#include <cstdint>
#include <cstring>

#include "image/image_process.h"
#include "image/scale_geometry.h"
#include "image/stage_access.h"
#include "image/stage_allocation.h"

namespace {

struct ReplicationState : CImageProcess_StagePrivate {
    std::unique_ptr<DWORD[]> pSourceByte;  // first source byte of every output pixel
};

uint64_t SourceIndex(uint64_t i, uint64_t sourceCount, uint64_t destCount) {
    const uint64_t index = static_cast<uint64_t>(static_cast<double>(i) * sourceCount / destCount);
    return index < sourceCount ? index : sourceCount - 1;
}

template <unsigned n>
void ReplicateLine(const DWORD* __restrict sourceByte, uint64_t pixels, const BYTE* __restrict source,
                   BYTE* __restrict line) {
    for (uint64_t j = 0; j < pixels; ++j) {
        for (unsigned c = 0; c < n; ++c) {
            line[j * n + c] = source[sourceByte[j] + c];
        }
    }
}

}  // namespace

void CImageProcess::InitHighQualityScaleUp(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_HighQualityScaleUp>(stage);
    // The replication works from the page lengths only, whatever the ratio
    // flag says, so both must be set.
    CImageProcess_Parameter_Scale byLengths = p;
    byLengths.blUseYRateFraction = 0;
    if (!ScaleParametersUsable(byLengths, false)) {
        stage->lError = kStageErrorParameter;
        return;
    }
    ReplicationState* s = InstallStageState(stage, NewStageState<ReplicationState>());
    if (s == nullptr) {
        return;
    }
    s->pSourceByte = AllocateStageArray<DWORD>(p.dwDestWidth);
    if (s->pSourceByte == nullptr) {
        stage->lError = kStageErrorMemory;
        return;
    }
    const uint64_t n = p.dwBitsPerPixel / 8;
    for (uint64_t j = 0; j < p.dwDestWidth; ++j) {
        s->pSourceByte[j] = static_cast<DWORD>(SourceIndex(j, p.dwSrcWidth, p.dwDestWidth) * n);
    }
}

void CImageProcess::DoHighQualityScaleUp(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_HighQualityScaleUp>(stage);
    const ReplicationState& s = *StageState<ReplicationState>(stage);
    const ScaleLineSizes sizes = ScaleLineSizesOf(p);
    const uint64_t n = p.dwBitsPerPixel / 8;
    const uint64_t in = stage->dwInputLength / sizes.qwInputLineBytes;
    const uint64_t out = in * p.dwDestLength / p.dwSrcLength;
    if (!PrepareStageOutput(stage, out * sizes.qwOutputLineBytes)) {
        return;
    }
    uint64_t previous = UINT64_MAX;
    for (uint64_t i = 0; i < out; ++i) {
        const uint64_t sourceLine = SourceIndex(i, p.dwSrcLength, p.dwDestLength);
        BYTE* line = stage->pOutput + i * sizes.qwOutputLineBytes;
        if (sourceLine == previous) {
            // The same source line again: the same output line.
            std::memcpy(line, line - sizes.qwOutputLineBytes, sizes.qwOutputLineBytes);
            continue;
        }
        previous = sourceLine;
        const BYTE* source = stage->pInput + sourceLine * sizes.qwInputLineBytes;
        if (n == 3) {
            ReplicateLine<3>(s.pSourceByte.get(), p.dwDestWidth, source, line);
        } else {
            ReplicateLine<1>(s.pSourceByte.get(), p.dwDestWidth, source, line);
        }
    }
}
