// Vector step of the 3x3 sharpening at the backend's level: sixteen times
// the centre less the window's sum, divided by 7 toward zero and clamped
// into a byte. In 16-bit lanes (the numerator lies in -2295..4080); the
// division is a high multiply by 18725 and a shift, plus one for negative
// numerators, which equals C++'s division for every 16-bit value.
// Integers only, so every width gives the bytes of the plain loop.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imageops/hwy_sharpen.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstdint>

#include "imageops/sharpen_kernel.h"

HWY_BEFORE_NAMESPACE();
namespace ks_sharpen {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// One lane: the plain loop does the whole run.
uint64_t SharpenRun(const uint16_t*, uint64_t, const uint8_t*, uint8_t*, uint64_t) { return 0; }

#else
uint64_t SharpenRun(const uint16_t* sums, uint64_t step, const uint8_t* centre, uint8_t* out, uint64_t count) {
    const hn::ScalableTag<int16_t> d16;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const uint64_t n = hn::Lanes(d16);
    const auto magic = hn::Set(d16, 18725);
    uint64_t i = 0;
    for (; i + n <= count; i += n) {
        const auto s = hn::Add(hn::Add(hn::LoadU(du16, sums + i - step), hn::LoadU(du16, sums + i)),
                               hn::LoadU(du16, sums + i + step));
        const auto c = hn::BitCast(d16, hn::PromoteTo(du16, hn::LoadU(d8, centre + i)));
        const auto x = hn::Sub(hn::ShiftLeft<4>(c), hn::BitCast(d16, s));
        const auto q = hn::Sub(hn::ShiftRight<1>(hn::MulHigh(x, magic)), hn::ShiftRight<15>(x));
        hn::StoreU(hn::DemoteTo(d8, q), d8, out + i);  // saturating: the clamp into 0..255
    }
    return i;
}
#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_sharpen
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_sharpen {
HWY_EXPORT(SharpenRun);
}  // namespace ks_sharpen

uint64_t VectorSharpenRun(const uint16_t* sums, uint64_t step, const uint8_t* centre, uint8_t* out,
                          uint64_t count) {
    using namespace ks_sharpen;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(SharpenRun)(sums, step, centre, out, count);
}
#endif
