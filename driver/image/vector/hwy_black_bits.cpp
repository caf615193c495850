// Vector one-bit thresholding: a vector of pixels a compare. The pixels of
// every 8-pixel group are first reversed within the group, so that the
// compare mask's bit order (lane 0 lowest) comes out most significant bit
// first in each byte, and the mask's bytes are the output bytes in order.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_black_bits.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstring>

#include "image/vector/vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

// Black where the pixel is at most its threshold, lanes reversed in eights.
HWY_INLINE hn::Mask<D8> Black(const BYTE* p, V8 reverse, V8 thresholds) {
    const V8 v = hn::TableLookupBytes(hn::LoadU(D8(), p), reverse);
    return hn::Eq(hn::Min(v, thresholds), v);
}
#endif

uint64_t BlackBits(const BYTE* in, const BYTE* thresholds, BYTE* out, uint64_t pixels) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)in, (void)thresholds, (void)out, (void)pixels;
    return 0;
#else
    const D8 d;
    const uint64_t n = hn::Lanes(d);
    alignas(16) static constexpr uint8_t kReverseEights[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    const auto reverse = hn::LoadDup128(d, kReverseEights);
    alignas(16) uint8_t twice[16];
    std::memcpy(twice, thresholds, 8);
    std::memcpy(twice + 8, thresholds, 8);
    // The thresholds in the reversed lane order, like the pixels.
    const auto t = hn::TableLookupBytes(hn::LoadDup128(d, twice), reverse);
    uint64_t x = 0;
    // Four vectors a step: the compares of some overlap the others' stores.
    for (; x + 4 * n <= pixels; x += 4 * n) {
        const auto m0 = Black(in + x, reverse, t);
        const auto m1 = Black(in + x + n, reverse, t);
        const auto m2 = Black(in + x + 2 * n, reverse, t);
        const auto m3 = Black(in + x + 3 * n, reverse, t);
        hn::StoreMaskBits(d, m0, out + x / 8);
        hn::StoreMaskBits(d, m1, out + (x + n) / 8);
        hn::StoreMaskBits(d, m2, out + (x + 2 * n) / 8);
        hn::StoreMaskBits(d, m3, out + (x + 3 * n) / 8);
    }
    for (; x + n <= pixels; x += n) {
        hn::StoreMaskBits(d, Black(in + x, reverse, t), out + x / 8);
    }
    return x;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(BlackBits);
}  // namespace ks_image

uint64_t VectorBlackBits(const BYTE* in, const BYTE* thresholds, BYTE* out, uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(BlackBits)(in, thresholds, out, pixels);
}
#endif
