// Vector HorizontalMirror: byte shuffles reverse the pixels of a vector.
// The source is read forward (read backward, the loads wait on memory that
// the prefetcher does not bring in time) and the output written backward,
// so the portable loop finishes with the middle pixels.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_mirror.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector/vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// A vector of bytes reversed: the bytes of each eight-byte lane by a byte
// shuffle, then the lanes.
uint64_t MirrorGreyPixels(const BYTE* in, BYTE* out, uint64_t pixels) {
#if HWY_TARGET == HWY_SCALAR
    (void)in, (void)out, (void)pixels;
    return 0;
#else
    const hn::ScalableTag<uint8_t> d;
    const hn::Repartition<uint64_t, decltype(d)> d64;
    const uint64_t n = hn::Lanes(d);
    alignas(16) static constexpr uint8_t kReverseWords[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    const auto reverseWords = hn::LoadDup128(d, kReverseWords);
    uint64_t s = 0;
    for (; s + n <= pixels; s += n) {
        const auto words = hn::BitCast(d64, hn::TableLookupBytes(hn::LoadU(d, in + s), reverseWords));
        hn::StoreU(hn::BitCast(d, hn::Reverse(d64, words)), d, out + pixels - s - n);
    }
    return s;
#endif
}

// Five colour pixels a time in sixteen bytes, read forward and written
// backward. The load starts one byte before source pixel s and the store
// one byte before the five output pixels; that leading byte lands on the
// output of source pixel s + 5, which the next step writes. So pixel s
// needs s >= 1 and an output pixel before the five (s + 6 <= pixels).
uint64_t MirrorColourPixels(const BYTE* in, BYTE* out, uint64_t pixels, uint64_t first) {
#if HWY_TARGET == HWY_SCALAR
    (void)in, (void)out, (void)pixels;
    return first;
#else
    const hn::Full128<uint8_t> d;
    // Output byte 1 + 3m + b takes input byte 1 + 3(4 - m) + b.
    alignas(16) static constexpr uint8_t kReverse[16] = {0, 13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3};
    const auto reverse = hn::Load(d, kReverse);
    uint64_t s = first;
    if (s == 0) {
        return 0;
    }
    for (; s + 6 <= pixels; s += 5) {
        hn::StoreU(hn::TableLookupBytes(hn::LoadU(d, in + 3 * s - 1), reverse), d, out + 3 * (pixels - 5 - s) - 1);
    }
    return s;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(MirrorGreyPixels);
HWY_EXPORT(MirrorColourPixels);
}  // namespace ks_image

uint64_t VectorMirrorGreyPixels(const BYTE* in, BYTE* out, uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(MirrorGreyPixels)(in, out, pixels);
}

uint64_t VectorMirrorColourPixels(const BYTE* in, BYTE* out, uint64_t pixels, uint64_t first) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(MirrorColourPixels)(in, out, pixels, first);
}
#endif
