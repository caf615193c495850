// Vector error diffusion. A pixel whose edge sum is above the limit passes
// on an error that depends on its own darkness only, so a vector of pixels
// at a time gets its edge test and that decision in lanes; then, in pixel
// order, the few that diffuse are worked out one by one from the errors
// already final before them.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_error_diffusion.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstring>

#include "image/stages/bitonal/error_diffusion_quantise.h"
#include "image/vector/vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lane i of a mask as bit i, for up to 64 lanes. Read back with a load of
// the size stored, which the processor forwards from the store.
template <class D>
uint64_t MaskBits(D d, hn::Mask<D> m) {
    constexpr size_t kBytes = (hn::MaxLanes(D()) + 7) / 8;
    static_assert(kBytes <= 8, "more lanes than bits");
    uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, m, bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t bits = 0;
    std::memcpy(&bits, bytes, kBytes);
#else
    uint64_t bits = 0;
    for (size_t i = 0; i < kBytes; ++i) {
        bits |= uint64_t(bytes[i]) << (8 * i);
    }
#endif
    return bits;
}

uint64_t DiffusePixels(const BYTE* line, const BYTE* below, const int16_t* read, int16_t* written, BYTE* white,
                       uint64_t pixels) {
    // At most 64 lanes, the bits MaskBits holds (scalable vectors may be
    // wider).
    const hn::CappedTag<int16_t, 32> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const uint64_t n = hn::Lanes(d);
    const hn::Rebind<uint16_t, decltype(d)> du;
    auto words = [&](const BYTE* p) { return hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, p))); };
    const auto limit = hn::Set(d, kEdgeLimit + 1);
    const auto full = hn::Set(d, 255);
    const auto firstWhite = hn::Set(d, 128);
    const auto one = hn::Set(d, 1);
    uint64_t x = 0;
    // Each pixel of the group needs its right-hand neighbour.
    for (; x + n + 1 <= pixels; x += n) {
        const auto grey = words(line + x);
        const auto right = words(line + x + 1);
        const auto under = words(below + x);
        const auto underRight = words(below + x + 1);
        // Differences of darkness (255 - grey) are those of grey.
        const auto edge = hn::Add(hn::Add(hn::Abs(hn::Sub(grey, right)), hn::Abs(hn::Sub(underRight, under))),
                                  hn::Add(hn::Abs(hn::Sub(grey, under)), hn::Abs(hn::Sub(underRight, right))));
        // Without diffusion v is the darkness d: black (d >= 128, grey <=
        // 127) passes on d - 255 = -grey, white passes on d.
        const auto black = hn::Lt(grey, firstWhite);
        hn::StoreU(hn::IfThenElse(black, hn::Neg(grey), hn::Sub(full, grey)), d, written + x + 1);
        hn::StoreU(hn::DemoteTo(d8, hn::IfThenZeroElse(black, one)), d8, white + x);
        uint64_t diffuses = MaskBits(d, hn::Lt(edge, limit));
        while (diffuses != 0) {
            const uint64_t p = x + static_cast<uint64_t>(__builtin_ctzll(diffuses));
            diffuses &= diffuses - 1;
            const int darkness = 255 - line[p];
            const Decision decision =
                Quantise(DiffusedError(read[p], read[p + 1], read[p + 2], written[p]) + darkness);
            white[p] = decision.bWhite ? 1 : 0;
            written[p + 1] = decision.nError;
        }
    }
    return x;
}

uint64_t PackWhiteBytes(const BYTE* white, BYTE* out, uint64_t pixels) {
#if HWY_TARGET == HWY_SCALAR
    // One lane gives no whole byte of bits.
    (void)white;
    (void)out;
    (void)pixels;
    return 0;
#else
    const hn::ScalableTag<uint8_t> d;
    const uint64_t n = hn::Lanes(d);
    // The mask's bits run from lane 0 up; with each group of eight lanes
    // reversed first, the group's first pixel lands on its byte's top bit.
    alignas(16) static constexpr uint8_t kReverseGroups[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    const auto reverse = hn::LoadDup128(d, kReverseGroups);
    const auto zero = hn::Zero(d);
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        const auto v = hn::TableLookupBytes(hn::LoadU(d, white + x), reverse);
        hn::StoreMaskBits(d, hn::Eq(v, zero), out + x / 8);
    }
    return x;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(DiffusePixels);
HWY_EXPORT(PackWhiteBytes);
}  // namespace ks_image

uint64_t VectorDiffusePixels(const BYTE* line, const BYTE* below, const int16_t* read, int16_t* written, BYTE* white,
                             uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(DiffusePixels)(line, below, read, written, white, pixels);
}

uint64_t VectorPackWhiteBytes(const BYTE* white, BYTE* out, uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(PackWhiteBytes)(white, out, pixels);
}
#endif
