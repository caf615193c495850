/*
 * Works out how many reads fetch the background lines and how large each is, and splits a read
 * that holds both sides into front and rear. The plan's block size links the two steps: it stays 0
 * for separate reads, and DeinterleaveBackground rejects 0.
 */
#include "prepare/background_read_plan.h"

#include <algorithm>
#include <cstring>

#include "model/scanner.h"

namespace {

constexpr uint16_t kDuplex = 4;

}  // namespace

KsBackgroundReadPlan PlanBackgroundRead(CScanner* model, const SCANPARAMETER_UNION& d,
                                        const KsBackgroundGeometry& g)
{
    const uint64_t t = g.qwDevice;
    KsBackgroundReadPlan p{1, t, t, 0, false};
    if (d.ScanMethod != kDuplex)
        return p;
    p.bTwoSides = true;
    switch (model->GetDuplexMode()) {
    case 1: {
        uint8_t supported = 0;
        uint32_t value = 0;
        model->GetDeMuxDuplexInformation(&supported, &value);
        // The reported value counts lines when `supported` is 1, otherwise bytes: 2 with 1000-byte
        // lines gives a 2000-byte block.
        p.qwBlock = supported == 1 ? uint64_t(value) * g.qwLineBytes : value;
        p.dwReads = 1;
        p.qwFirstRead = 2 * t;
        p.qwWorking = 4 * t;
        return p;
    }
    case 2:
    case 3:
    case 5:
        p.qwBlock = uint64_t(g.dwWidth) * d.BitsPerPixel * g.dwLines / 8;
        p.dwReads = 1;
        p.qwFirstRead = 2 * t;
        p.qwWorking = 4 * t;
        return p;
    default:
        // Modes 0, 4 and 7, and the end-of-file forms: one read per side.
        p.dwReads = 2;
        p.qwFirstRead = t;
        p.qwWorking = 2 * t;
        return p;
    }
}

bool DeinterleaveBackground(const uint8_t* both, uint64_t t, uint64_t block, uint8_t* out)
{
    if (block == 0)
        return false;
    uint64_t taken[2] = {0, 0};
    uint64_t pos = 0;
    for (int side = 0; pos < 2 * t; side ^= 1) {
        const uint64_t n = std::min(block, 2 * t - pos);
        // A side that is full takes no more, yet `pos` still advances by the whole block, which
        // keeps the sides alternating in step.
        const uint64_t room = t - std::min(t, taken[side]);
        const uint64_t copy = std::min(n, room);
        std::memcpy(out + side * t + taken[side], both + pos, copy);
        taken[side] += copy;
        pos += n;
    }
    return true;
}
