// Vector forms of the contact-sensor packings: a planned byte gather (per
// 16 output bytes, one load, byte shuffle and merge per window) and the
// split of four interleaved sections into runs.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_cis_pack.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/stages/packing/shuffle_plan.h"
#include "image/vector/vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// The plan's groups with a fixed number of windows, so that their loop
// unrolls.
template <unsigned kWindows>
uint64_t RunGroups(const ShufflePlan& plan, const BYTE* raw, BYTE* out) {
    const hn::FixedTag<uint8_t, 16> d;
    const uint64_t groups = plan.Groups();
    const uint32_t* starts = plan.Starts();
    const BYTE* masks = plan.Masks();
    for (uint64_t g = 0; g < groups; ++g, starts += kWindows, masks += 16 * kWindows) {
        auto merged = hn::TableLookupBytesOr0(hn::LoadU(d, raw + starts[0]), hn::LoadU(d, masks));
        for (unsigned w = 1; w < kWindows; ++w) {
            merged = hn::Or(merged, hn::TableLookupBytesOr0(hn::LoadU(d, raw + starts[w]), hn::LoadU(d, masks + 16 * w)));
        }
        hn::StoreU(merged, d, out + 16 * g);
    }
    return 16 * groups;
}

#endif  // vectors

uint64_t RunShufflePlan(const ShufflePlan& plan, const BYTE* raw, BYTE* out) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)plan, (void)raw, (void)out;
    return 0;
#else
    static_assert(ShufflePlan::kMaxWindows == 6, "a form for every count of windows");
    switch (plan.Windows()) {
        case 1:
            return RunGroups<1>(plan, raw, out);
        case 2:
            return RunGroups<2>(plan, raw, out);
        case 3:
            return RunGroups<3>(plan, raw, out);
        case 4:
            return RunGroups<4>(plan, raw, out);
        case 5:
            return RunGroups<5>(plan, raw, out);
        case 6:
            return RunGroups<6>(plan, raw, out);
        default:
            return 0;  // no plan
    }
#endif
}

uint64_t SplitFourWays(const BYTE* in, BYTE* out, uint64_t count) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)in, (void)out, (void)count;
    return 0;
#else
    const hn::ScalableTag<uint8_t> d;
    const uint64_t n = hn::Lanes(d);
    uint64_t x = 0;
    for (; x + n <= count; x += n) {
        hn::Vec<decltype(d)> s0, s1, s2, s3;
        hn::LoadInterleaved4(d, in + 4 * x, s0, s1, s2, s3);
        hn::StoreU(s0, d, out + x);
        hn::StoreU(s1, d, out + count + x);
        hn::StoreU(s2, d, out + 2 * count + x);
        hn::StoreU(s3, d, out + 3 * count + x);
    }
    return x;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(RunShufflePlan);
HWY_EXPORT(SplitFourWays);
}  // namespace ks_image

uint64_t VectorRunShufflePlan(const ShufflePlan& plan, const BYTE* raw, BYTE* out) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(RunShufflePlan)(plan, raw, out);
}

uint64_t VectorSplitFourWays(const BYTE* in, BYTE* out, uint64_t count) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(SplitFourWays)(in, out, count);
}
#endif
