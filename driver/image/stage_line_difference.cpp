// Colour line alignment, LineDifference: a sensor that sees R, G and B on
// lines dwSkipLines[c] apart delivers each channel late by that many lines.
// Per channel a ring holds the lines still to be matched, so output line k
// has R from input line dwSkipLines[0] + k, G from dwSkipLines[1] + k and B
// from dwSkipLines[2] + k.
#include <algorithm>

#include "image/image_process.h"
#include "image/image_process_parameters.h"
#include "image/stage_access.h"
#include "image/stage_allocation.h"

namespace {

struct ChannelRing {
    std::unique_ptr<BYTE[]> pData;
    uint64_t qwSize = 0;  // (M - dwSkipLines[c]) * Pixel bytes
    uint64_t qwPosition = 0;
    DWORD dwCountdown = 0;
};

struct LineDifferenceState : CImageProcess_StagePrivate {
    ChannelRing ring[3];
    bool bPriming = true;
};

void Advance(ChannelRing& r, uint64_t by) {
    r.qwPosition += by;
    if (r.qwPosition >= r.qwSize) {
        r.qwPosition = 0;
    }
}

// Channel c of an interleaved RGB line into the ring at its position.
void StoreChannel(ChannelRing& r, const BYTE* __restrict line, int c, DWORD pixels) {
    BYTE* __restrict slot = r.pData.get() + r.qwPosition;
    for (DWORD x = 0; x < pixels; ++x) {
        slot[x] = line[3 * x + c];
    }
    Advance(r, pixels);
}

// Outputs the stored channel samples and stores the line's in their place.
void ExchangeChannel(ChannelRing& r, const BYTE* __restrict line, int c, DWORD pixels, BYTE* __restrict out) {
    if (r.qwSize == 0) {
        for (DWORD x = 0; x < pixels; ++x) {
            out[3 * x + c] = line[3 * x + c];
        }
        return;
    }
    BYTE* __restrict slot = r.pData.get() + r.qwPosition;
    for (DWORD x = 0; x < pixels; ++x) {
        out[3 * x + c] = slot[x];
        slot[x] = line[3 * x + c];
    }
    Advance(r, pixels);
}

// One priming line; true when priming ends with it.
bool PrimeLine(LineDifferenceState& s, const BYTE* line, DWORD pixels) {
    bool allZero = true;
    for (int c = 0; c < 3; ++c) {
        ChannelRing& r = s.ring[c];
        if (r.dwCountdown == 0) {
            if (r.qwSize != 0) {
                StoreChannel(r, line, c, pixels);
            }
        } else {
            --r.dwCountdown;
        }
        allZero = allZero && r.dwCountdown == 0;
    }
    return allZero;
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
    for (int c = 0; c < 3; ++c) {
        ChannelRing& r = s->ring[c];
        r.qwSize = uint64_t(m - p.dwSkipLines[c]) * p.Pixel;
        r.dwCountdown = p.dwSkipLines[c];
        if (r.qwSize != 0) {
            r.pData = AllocateStageArray<BYTE>(r.qwSize);
            if (r.pData == nullptr) {
                stage->lError = kStageErrorMemory;
                return;
            }
        }
    }
}

void CImageProcess::ResetLineDifference(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_LineDifference>(stage);
    LineDifferenceState* s = StageState<LineDifferenceState>(stage);
    for (int c = 0; c < 3; ++c) {
        s->ring[c].dwCountdown = p.dwSkipLines[c];
        s->ring[c].qwPosition = 0;
    }
    s->bPriming = true;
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
    uint64_t produced = 0;
    for (uint64_t i = 0; i < lines; ++i) {
        const BYTE* line = stage->pInput + i * lineBytes;
        if (s.bPriming) {
            s.bPriming = !PrimeLine(s, line, pixels);
            continue;
        }
        BYTE* out = stage->pOutput + produced * lineBytes;
        for (int c = 0; c < 3; ++c) {
            ExchangeChannel(s.ring[c], line, c, pixels, out);
        }
        ++produced;
    }
    stage->dwOutputLength = static_cast<DWORD>(produced * lineBytes);
}

void CImageProcess::TerminateLineDifference(CImageProcess_StageInformation* stage) {
    LineDifferenceState* s = StageState<LineDifferenceState>(stage);
    if (s == nullptr) {
        return;
    }
    for (ChannelRing& r : s->ring) {
        r.pData.reset();
    }
}
