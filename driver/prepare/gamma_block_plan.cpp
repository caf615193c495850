/*
 * Maps a request to one or three pairs of stored table and device channel. The tests run from
 * special to general: YCC on models with feature 6, then models with feature 43, then the ordinary
 * tables. DoSendGammaTable sends the pairs in the order given here.
 */
#include "prepare/gamma_block_plan.h"

#include "model/scanner.h"
#include "prepare/prepare_support.h"

namespace {

constexpr int kFeatureYccHead2 = 6;
constexpr int kFeatureHead2Only = 43;
constexpr int kFeatureFilterToAll = 27;
constexpr uint8_t kHead2Channel0 = 4;
constexpr uint8_t kMaxFilter = 3;

bool YccFormat(uint32_t scanMode)
{
    const uint32_t top = scanMode >> 24;
    return top == 1 || top == 2;
}

bool ColourRequest(uint32_t scanMode)
{
    return scanMode == 4 || scanMode == 0x4000004 || YccFormat(scanMode) || scanMode == 0x3000004 ||
           scanMode == 0x5000004;
}

void Three(KsGammaPlan* plan, uint8_t t0, uint8_t t1, uint8_t t2)
{
    plan->dwCount = 3;
    plan->Blocks[0] = {t0, 0};
    plan->Blocks[1] = {t1, 1};
    plan->Blocks[2] = {t2, 2};
}

void One(KsGammaPlan* plan, uint8_t table, uint8_t channel)
{
    plan->dwCount = 1;
    plan->Blocks[0] = {table, channel};
}

}  // namespace

bool PlanGammaBlocks(CScanner* model, const SCANPARAMETER_UNION& d, KsGammaPlan* plan)
{
    const uint8_t f = d.ColorFilter;
    // A zero filter counts as colour, so the single-channel branches see only 1 to 3 and `f - 1`
    // cannot wrap.
    const bool colour = ColourRequest(d.ScanMode) || f == 0;
    // This comes before the filter check, so such a YCC request succeeds whatever its filter.
    if (YccFormat(d.ScanMode) && HasFeature(model, kFeatureYccHead2)) {
        Three(plan, kHead2Channel0, kHead2Channel0, kHead2Channel0);
        return true;
    }
    // A filter above 3 would name a table beyond the four of a head.
    if (!colour && f > kMaxFilter)
        return false;
    if (HasFeature(model, kFeatureHead2Only)) {
        if (colour)
            Three(plan, kHead2Channel0, kHead2Channel0, kHead2Channel0);
        else
            One(plan, kHead2Channel0, static_cast<uint8_t>(f - 1));
        return true;
    }
    if (colour)
        Three(plan, 1, 2, 3);
    else if (HasFeature(model, kFeatureFilterToAll))
        Three(plan, f, f, f);
    else
        One(plan, f, static_cast<uint8_t>(f - 1));
    return true;
}
