// Vector colour orders: a vector of pixels of three planes (anywhere)
// becomes interleaved R, G, B bytes, and back, through Highway's
// interleaved loads and stores; and one channel of the pixels alone.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_color_order.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector/vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

uint64_t InterleavePlanes(const BYTE* red, const BYTE* green, const BYTE* blue, BYTE* out, uint64_t pixels) {
    const hn::ScalableTag<uint8_t> d;
    const uint64_t n = hn::Lanes(d);
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        hn::StoreInterleaved3(hn::LoadU(d, red + x), hn::LoadU(d, green + x), hn::LoadU(d, blue + x), d,
                              out + 3 * x);
    }
    return x;
}

uint64_t PixelsToPlanes(const BYTE* in, BYTE* out, uint64_t pixels) {
    const hn::ScalableTag<uint8_t> d;
    const uint64_t n = hn::Lanes(d);
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        hn::Vec<decltype(d)> red, green, blue;
        hn::LoadInterleaved3(d, in + 3 * x, red, green, blue);
        hn::StoreU(red, d, out + x);
        hn::StoreU(green, d, out + pixels + x);
        hn::StoreU(blue, d, out + 2 * pixels + x);
    }
    return x;
}

// One channel of interleaved pixels; each loop keeps only the
// deinterleaving that its channel needs.
template <unsigned kChannel>
uint64_t PickOneChannel(const BYTE* in, BYTE* out, uint64_t pixels) {
    const hn::ScalableTag<uint8_t> d;
    const uint64_t n = hn::Lanes(d);
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        hn::Vec<decltype(d)> red, green, blue;
        hn::LoadInterleaved3(d, in + 3 * x, red, green, blue);
        if constexpr (kChannel == 0) {
            hn::StoreU(red, d, out + x);
        } else if constexpr (kChannel == 1) {
            hn::StoreU(green, d, out + x);
        } else {
            hn::StoreU(blue, d, out + x);
        }
    }
    return x;
}

uint64_t PickChannel(const BYTE* in, BYTE* out, uint64_t pixels, unsigned channel) {
    switch (channel) {
        case 0:
            return PickOneChannel<0>(in, out, pixels);
        case 1:
            return PickOneChannel<1>(in, out, pixels);
        case 2:
            return PickOneChannel<2>(in, out, pixels);
        default:
            return 0;
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(InterleavePlanes);
HWY_EXPORT(PixelsToPlanes);
HWY_EXPORT(PickChannel);
}  // namespace ks_image

uint64_t VectorInterleavePlanes(const BYTE* red, const BYTE* green, const BYTE* blue, BYTE* out, uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(InterleavePlanes)(red, green, blue, out, pixels);
}

uint64_t VectorPixelsToPlanes(const BYTE* in, BYTE* out, uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(PixelsToPlanes)(in, out, pixels);
}

uint64_t VectorPickChannel(const BYTE* in, BYTE* out, uint64_t pixels, unsigned channel) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(PickChannel)(in, out, pixels, channel);
}
#endif
