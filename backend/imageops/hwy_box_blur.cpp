// Vector steps of the 4x4 box blur: four rows widened to 16 bits and
// added, then four column sums a sample step apart added and divided by 16.
// Integers only, so every width gives the bytes of the plain loop.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imageops/hwy_box_blur.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstdint>

#include "imageops/box_blur_kernel.h"

HWY_BEFORE_NAMESPACE();
namespace ks_box_blur {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// One lane: the plain loop does the whole run.
uint64_t ColumnSums(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint16_t*, uint64_t) { return 0; }
uint64_t WindowMeans(const uint16_t*, uint64_t, uint8_t*, uint64_t) { return 0; }

#else
uint64_t ColumnSums(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint16_t* sums,
                    uint64_t count) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const uint64_t n = hn::Lanes(d16);
    uint64_t i = 0;
    for (; i + n <= count; i += n) {
        const auto a = hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, r0 + i)), hn::PromoteTo(d16, hn::LoadU(d8, r1 + i)));
        const auto b = hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, r2 + i)), hn::PromoteTo(d16, hn::LoadU(d8, r3 + i)));
        hn::StoreU(hn::Add(a, b), d16, sums + i);
    }
    return i;
}

uint64_t WindowMeans(const uint16_t* sums, uint64_t step, uint8_t* out, uint64_t count) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const uint64_t n = hn::Lanes(d16);
    uint64_t i = 0;
    // At most 16 * 255, so the mean fits a byte; the narrowing is the
    // signed one, which every Highway version has.
    for (; i + n <= count; i += n) {
        const auto a = hn::Add(hn::LoadU(d16, sums + i), hn::LoadU(d16, sums + i + step));
        const auto b = hn::Add(hn::LoadU(d16, sums + i + 2 * step), hn::LoadU(d16, sums + i + 3 * step));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, hn::ShiftRight<4>(hn::Add(a, b)))), d8, out + i);
    }
    return i;
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_box_blur
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_box_blur {
HWY_EXPORT(ColumnSums);
HWY_EXPORT(WindowMeans);
}  // namespace ks_box_blur

uint64_t VectorColumnSums(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3,
                          uint16_t* sums, uint64_t count) {
    using namespace ks_box_blur;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(ColumnSums)(r0, r1, r2, r3, sums, count);
}

uint64_t VectorWindowMeans(const uint16_t* sums, uint64_t step, uint8_t* out, uint64_t count) {
    using namespace ks_box_blur;
    return HWY_DYNAMIC_DISPATCH(WindowMeans)(sums, step, out, count);
}
#endif
