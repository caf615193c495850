// Vector bilinear blends: (w0 a + w1 b) >> 23 for byte samples a, b in
// 32-bit lanes, as the portable loops compute it (the sum never leaves 32
// bits, w0 + w1 being at most 2^23). The byte pairs are unpacked to 16 bits
// within each 16-byte block, so pair vector k holds bytes 4k to 4k + 3 of
// every block, and packed back the same way.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_bilinear.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>

#include "image/stages/packing/shuffle_plan.h"
#include "image/vector/vector_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the weight pairs are taken as little-endian 16-bit lanes"
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// (w0 a + w1 b) >> 23 of the 16-bit pairs (a, b) of each 32-bit lane, the
// weights split as w = 256 h + l into (h0, h1) and (l0, l1) pairs.
template <class D32>
HWY_INLINE hn::Vec<D32> BlendPairs(D32 d32, hn::Vec<D32> pairs, hn::Vec<D32> high, hn::Vec<D32> low) {
    const hn::RebindToSigned<D32> di32;
    const hn::Repartition<int16_t, D32> di16;
    const auto p = hn::BitCast(di16, pairs);
    auto highOdd = hn::Zero(di32);
    auto lowOdd = hn::Zero(di32);
    const auto highSums = hn::RearrangeToOddPlusEven(
        hn::ReorderWidenMulAccumulate(di32, p, hn::BitCast(di16, high), hn::Zero(di32), highOdd), highOdd);
    const auto lowSums = hn::RearrangeToOddPlusEven(
        hn::ReorderWidenMulAccumulate(di32, p, hn::BitCast(di16, low), hn::Zero(di32), lowOdd), lowOdd);
    return hn::ShiftRight<23>(hn::BitCast(d32, hn::Add(hn::ShiftLeft<8>(highSums), lowSums)));
}

// Bytes 16j + 4k + m of the output from lane 4j + m of blend vector k: the
// inverse of the unpacking, every value being at most 255.
template <class D8>
HWY_INLINE hn::Vec<D8> PackBlocks(D8 d8, hn::Vec<hn::Repartition<uint32_t, D8>> b0, hn::Vec<hn::Repartition<uint32_t, D8>> b1,
                       hn::Vec<hn::Repartition<uint32_t, D8>> b2, hn::Vec<hn::Repartition<uint32_t, D8>> b3) {
#if HWY_TARGET == HWY_SSE4
    (void)d8;
    return hn::Vec<D8>{_mm_packus_epi16(_mm_packus_epi32(b0.raw, b1.raw), _mm_packus_epi32(b2.raw, b3.raw))};
#elif HWY_TARGET == HWY_AVX2
    (void)d8;
    return hn::Vec<D8>{
        _mm256_packus_epi16(_mm256_packus_epi32(b0.raw, b1.raw), _mm256_packus_epi32(b2.raw, b3.raw))};
#elif HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    (void)d8;
    return hn::Vec<D8>{
        _mm512_packus_epi16(_mm512_packus_epi32(b0.raw, b1.raw), _mm512_packus_epi32(b2.raw, b3.raw))};
#else
    // Per block: 16-bit lanes x0 x4 x1 x5 x2 x6 x3 x7 and x8 x12 ... x15,
    // then bytes x0 x8 x4 x12 x1 x9 x5 x13 ..., put in order by a lookup.
    const hn::Repartition<uint16_t, D8> d16;
    const auto words01 = hn::BitCast(d16, hn::Or(b0, hn::ShiftLeft<16>(b1)));
    const auto words23 = hn::BitCast(d16, hn::Or(b2, hn::ShiftLeft<16>(b3)));
    const auto mixed = hn::BitCast(d8, hn::Or(words01, hn::ShiftLeft<8>(words23)));
    alignas(16) static constexpr uint8_t kOrder[16] = {0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15};
    return hn::TableLookupBytes(mixed, hn::LoadDup128(d8, kOrder));
#endif
}

// One full vector of blends of va and vb, weight pairs per pair vector.
template <class D8, class V32 = hn::Vec<hn::Repartition<uint32_t, D8>>>
HWY_INLINE hn::Vec<D8> Blend(D8 d8, hn::Vec<D8> va, hn::Vec<D8> vb, V32 h0, V32 h1, V32 h2, V32 h3, V32 l0, V32 l1, V32 l2,
                  V32 l3) {
    const hn::Repartition<uint16_t, D8> d16;
    const hn::Repartition<uint32_t, D8> d32;
    const auto zero = hn::Zero(d8);
    const auto aLow = hn::BitCast(d16, hn::InterleaveLower(d8, va, zero));
    const auto aHigh = hn::BitCast(d16, hn::InterleaveUpper(d8, va, zero));
    const auto bLow = hn::BitCast(d16, hn::InterleaveLower(d8, vb, zero));
    const auto bHigh = hn::BitCast(d16, hn::InterleaveUpper(d8, vb, zero));
    const V32 b0 = BlendPairs(d32, hn::BitCast(d32, hn::InterleaveLower(d16, aLow, bLow)), h0, l0);
    const V32 b1 = BlendPairs(d32, hn::BitCast(d32, hn::InterleaveUpper(d16, aLow, bLow)), h1, l1);
    const V32 b2 = BlendPairs(d32, hn::BitCast(d32, hn::InterleaveLower(d16, aHigh, bHigh)), h2, l2);
    const V32 b3 = BlendPairs(d32, hn::BitCast(d32, hn::InterleaveUpper(d16, aHigh, bHigh)), h3, l3);
    return PackBlocks(d8, b0, b1, b2, b3);
}

HWY_INLINE uint64_t BlendRowsVectors(const BYTE* a, const BYTE* b, uint32_t w0, uint32_t w1, BYTE* out, uint64_t bytes) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint32_t, decltype(d8)> d32;
    const uint64_t n = hn::Lanes(d8);
    const VectorBlendWeights pairs = VectorSplitBlendWeights(w0, w1);
    const auto h = hn::Set(d32, pairs.dwHigh);
    const auto l = hn::Set(d32, pairs.dwLow);
    uint64_t i = 0;
    // Two vectors a step, so that one's multiplies overlap the other's
    // unpacking.
    for (; i + 2 * n <= bytes; i += 2 * n) {
        const auto first = Blend(d8, hn::LoadU(d8, a + i), hn::LoadU(d8, b + i), h, h, h, h, l, l, l, l);
        const auto second = Blend(d8, hn::LoadU(d8, a + i + n), hn::LoadU(d8, b + i + n), h, h, h, h, l, l, l, l);
        hn::StoreU(first, d8, out + i);
        hn::StoreU(second, d8, out + i + n);
    }
    for (; i + n <= bytes; i += n) {
        hn::StoreU(Blend(d8, hn::LoadU(d8, a + i), hn::LoadU(d8, b + i), h, h, h, h, l, l, l, l), d8, out + i);
    }
    return i;
}

// The gathered bytes of groups [g, g + n / 16) of a plan, n the vector's
// bytes: each group the merge of its windows' shuffles.
template <class D8>
HWY_INLINE hn::Vec<D8> Gather(D8 d8, const ShufflePlan& plan, uint64_t g, const BYTE* raw) {
    if constexpr (hn::MaxLanes(D8()) > 16) {
        const hn::Half<D8> dh;
        return hn::Combine(d8, Gather(dh, plan, g + hn::MaxLanes(dh) / 16, raw), Gather(dh, plan, g, raw));
    } else {
        const unsigned windows = plan.Windows();
        const uint32_t* starts = plan.Starts() + g * windows;
        const BYTE* masks = plan.Masks() + g * windows * 16;
        auto merged = hn::Zero(d8);
        for (unsigned w = 0; w < windows; ++w) {
            merged = hn::Or(merged, hn::TableLookupBytesOr0(hn::LoadU(d8, raw + starts[w]),
                                                            hn::LoadU(d8, masks + 16 * w)));
        }
        return merged;
    }
}

// x86 vectors are of one width, whose blocks are assembled from the
// groups; elsewhere (scalable vectors) a block a step.
#if HWY_ARCH_X86
using DRow = hn::ScalableTag<uint8_t>;
#else
using DRow = hn::Full128<uint8_t>;
#endif

HWY_INLINE uint64_t InterpolateRowVectors(const ShufflePlan& first, const ShufflePlan& second, const uint32_t* high,
                               const uint32_t* low, const BYTE* source, BYTE* out) {
    const DRow d8;
    const hn::Repartition<uint32_t, DRow> d32;
    constexpr uint64_t n = hn::MaxLanes(DRow());
    static_assert(kVectorBlendRun % n == 0, "a vector lies within one run of weights");
    const uint64_t groups = std::min(first.Groups(), second.Groups());
    uint64_t g = 0;
    for (; g + n / 16 <= groups; g += n / 16) {
        const uint64_t i = 16 * g;
        // Pair vector k of the vector at `at` within its run takes the
        // weights 16 k + at / 4 onwards of the run.
        const uint64_t at = i % kVectorBlendRun;
        const uint32_t* h = high + (i - at) + at / 4;
        const uint32_t* l = low + (i - at) + at / 4;
        const auto blended =
            Blend(d8, Gather(d8, first, g, source), Gather(d8, second, g, source), hn::LoadU(d32, h),
                  hn::LoadU(d32, h + 16), hn::LoadU(d32, h + 32), hn::LoadU(d32, h + 48), hn::LoadU(d32, l),
                  hn::LoadU(d32, l + 16), hn::LoadU(d32, l + 32), hn::LoadU(d32, l + 48));
        hn::StoreU(blended, d8, out + i);
    }
    return 16 * g;
}

#endif

uint64_t BlendRows(const BYTE* a, const BYTE* b, uint32_t w0, uint32_t w1, BYTE* out, uint64_t bytes) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)a, (void)b, (void)w0, (void)w1, (void)out, (void)bytes;
    return 0;
#else
    return BlendRowsVectors(a, b, w0, w1, out, bytes);
#endif
}

uint64_t InterpolateRow(const ShufflePlan& first, const ShufflePlan& second, const uint32_t* high,
                        const uint32_t* low, const BYTE* source, BYTE* out) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)first, (void)second, (void)high, (void)low, (void)source, (void)out;
    return 0;
#else
    return InterpolateRowVectors(first, second, high, low, source, out);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(BlendRows);
HWY_EXPORT(InterpolateRow);
}  // namespace ks_image

VectorBlendWeights VectorSplitBlendWeights(uint32_t w0, uint32_t w1) {
    // w = 256 h + l with h below 2^15 (l reaches 256 for w = 2^23), so both
    // 16-bit multiply-adds and their combination stay exact in 32 bits.
    const auto high = [](uint32_t w) { return std::min<uint32_t>(w >> 8, 32767); };
    const uint32_t h0 = high(w0);
    const uint32_t h1 = high(w1);
    return {h0 | (h1 << 16), (w0 - 256 * h0) | ((w1 - 256 * h1) << 16)};
}

// Within a run: pair vector k's weights of block j at 16 k + 4 j, so that a
// vector of one, two or four blocks loads each pair vector's weights whole.
uint64_t VectorBlendPairIndex(uint64_t i) {
    const uint64_t b = i % kVectorBlendRun;
    return i - b + (b % 16 / 4) * 16 + (b / 16) * 4 + b % 4;
}

uint64_t VectorBlendRows(const BYTE* a, const BYTE* b, uint32_t w0, uint32_t w1, BYTE* out, uint64_t bytes) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(BlendRows)(a, b, w0, w1, out, bytes);
}

uint64_t VectorInterpolateRow(const ShufflePlan& first, const ShufflePlan& second, const uint32_t* high,
                              const uint32_t* low, const BYTE* source, BYTE* out) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(InterpolateRow)(first, second, high, low, source, out);
}
#endif
