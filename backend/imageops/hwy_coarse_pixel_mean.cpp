// Vector step of the mean over 2x2 blocks: two rows and their next pixels
// widened to 16 bits, added, rounded and narrowed. Integers only, so every
// width gives the bytes of the plain loop.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imageops/hwy_coarse_pixel_mean.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstdint>

#include "imageops/coarse_pixel_mean_kernel.h"

HWY_BEFORE_NAMESPACE();
namespace ks_coarse_mean {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// One lane: the plain loop does the whole run.
uint64_t BlockMeans2(const uint8_t*, const uint8_t*, uint64_t, uint8_t*, uint64_t) { return 0; }

#else
uint64_t BlockMeans2(const uint8_t* r0, const uint8_t* r1, uint64_t step, uint8_t* out, uint64_t count) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const uint64_t n = hn::Lanes(d16);
    const auto two = hn::Set(d16, uint16_t{2});
    uint64_t i = 0;
    // Each vector reads bytes i to i + step + n - 1 before it writes bytes i
    // to i + n - 1 of out, and out may be r0: the bytes it overwrites are
    // those no later vector reads (later vectors start at i + n).
    for (; i + n <= count; i += n) {
        const auto a = hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, r0 + i)), hn::PromoteTo(d16, hn::LoadU(d8, r1 + i)));
        const auto b = hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, r0 + i + step)),
                               hn::PromoteTo(d16, hn::LoadU(d8, r1 + i + step)));
        const auto mean = hn::ShiftRight<2>(hn::Add(hn::Add(a, b), two));
        // At most 255, so the signed narrowing, which every Highway version has, keeps it.
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, mean)), d8, out + i);
    }
    return i;
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_coarse_mean
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_coarse_mean {
HWY_EXPORT(BlockMeans2);
}  // namespace ks_coarse_mean

uint64_t VectorBlockMeans2(const uint8_t* r0, const uint8_t* r1, uint64_t step, uint8_t* out, uint64_t count) {
    using namespace ks_coarse_mean;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(BlockMeans2)(r0, r1, step, out, count);
}
#endif
