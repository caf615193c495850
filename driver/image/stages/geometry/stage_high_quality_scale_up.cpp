// Pixel replication, HighQualityScaleUp: every output pixel copies the
// source pixel it falls on, in both directions; each block is scaled on its
// own, with no running count.
#include <cstdint>
#include <cstring>

#include "image/chain/image_process.h"
#include "image/stages/geometry/scale_geometry.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"

namespace {

struct ReplicationState : CImageProcess_StagePrivate {
    std::unique_ptr<DWORD[]> pSourceByte;  // first source byte of every output pixel
    // Leading output pixels of a colour line that may be copied as four
    // bytes: their source pixel is not the line's last (the fourth byte read
    // stays inside the line) and they are not the last output pixel (the
    // fourth byte written is overwritten by the next pixel).
    uint64_t qwWideCopies = 0;
};

uint64_t CountWideCopies(const DWORD* sourceByte, uint64_t pixels, uint64_t sourceLineBytes) {
    uint64_t j = 0;
    while (j + 1 < pixels && sourceByte[j] + 4ull <= sourceLineBytes) {
        ++j;
    }
    return j;
}

uint64_t SourceIndex(uint64_t i, uint64_t sourceCount, uint64_t destCount) {
    const uint64_t index = static_cast<uint64_t>(static_cast<double>(i) * sourceCount / destCount);
    return index < sourceCount ? index : sourceCount - 1;
}

void ReplicateGreyLine(const DWORD* __restrict sourceByte, uint64_t pixels, const BYTE* __restrict source,
                       BYTE* __restrict line) {
    for (uint64_t j = 0; j < pixels; ++j) {
        line[j] = source[sourceByte[j]];
    }
}

// One load and one store per pixel instead of three of each.
void ReplicateColourLine(const DWORD* __restrict sourceByte, uint64_t pixels, uint64_t wideCopies,
                         const BYTE* __restrict source, BYTE* __restrict line) {
    uint64_t j = 0;
    for (; j < wideCopies; ++j) {
        uint32_t pixel;
        std::memcpy(&pixel, source + sourceByte[j], 4);
        std::memcpy(line + 3 * j, &pixel, 4);
    }
    for (; j < pixels; ++j) {
        std::memcpy(line + 3 * j, source + sourceByte[j], 3);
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
    s->qwWideCopies = CountWideCopies(s->pSourceByte.get(), p.dwDestWidth, ScaleLineSizesOf(p).qwInputLineBytes);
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
            ReplicateColourLine(s.pSourceByte.get(), p.dwDestWidth, s.qwWideCopies, source, line);
        } else {
            ReplicateGreyLine(s.pSourceByte.get(), p.dwDestWidth, source, line);
        }
    }
}
