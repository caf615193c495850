// Vector weighted grey: each 16-byte block of a vector holds four pixels
// (block j the twelve bytes from pixel 4j on), spread into R and G as
// 16-bit pairs and B with a zero partner, so that two pairwise 16-bit
// multiply-adds give the weighted sum in 32 bits; the division by 10000 is
// a multiplication by its scaled reciprocal, exact for sums below 2^30.
// The grey is the low byte of each quotient.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_grey.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector/vector_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the weight pairs and the quotients' low bytes are taken as little-endian lanes"
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

constexpr uint32_t kReciprocal = 3518437209u;  // ceil(2^45 / 10000)
constexpr int kReciprocalShift = 45;

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<int16_t, D8>;
using DU16 = hn::Repartition<uint16_t, D8>;
using D32 = hn::Repartition<uint32_t, D8>;
using DI32 = hn::Repartition<int32_t, D8>;
using D64 = hn::Repartition<uint64_t, D8>;
using V8 = hn::Vec<D8>;
using V32 = hn::Vec<D32>;

// Pixel k (0-3) of a block at bytes 3k to 3k + 2: R and G as 16-bit
// pairs, B with a zero partner (0x80 yields 0).
alignas(16) constexpr uint8_t kRedGreen[16] = {0, 0x80, 1, 0x80, 3, 0x80, 4, 0x80, 6, 0x80, 7, 0x80, 9, 0x80, 10, 0x80};
alignas(16) constexpr uint8_t kBlue[16] = {2,    0x80, 0x80, 0x80, 5,    0x80, 0x80, 0x80,
                                           8,    0x80, 0x80, 0x80, 11,   0x80, 0x80, 0x80};

// The load of n / 4 pixels (n the vector's bytes) with block j moved to
// the 32-bit lanes 3j to 3j + 3: lane i takes lane spread[i] = i - i / 4.
// A vector of one block needs no move.
HWY_INLINE V8 Spread(V8 v, V32 spread) {
    const D8 d8;
    const D32 d32;
    if (hn::MaxLanes(d32) <= 4) {
        return v;
    }
    return hn::BitCast(d8, hn::TableLookupLanes(hn::BitCast(d32, v), hn::IndicesFromVec(d32, spread)));
}

// Weighted sums of the n / 4 pixels from p, in order.
HWY_INLINE V32 WeightedSums(const BYTE* p, V32 spread, V8 redGreen, V8 blue, hn::Vec<D16> redGreenWeights,
                 hn::Vec<D16> blueWeights) {
    const D8 d8;
    const D16 d16;
    const DI32 di32;
    const V8 v = Spread(hn::LoadU(d8, p), spread);
    auto odd = hn::Zero(di32);
    auto sums = hn::ReorderWidenMulAccumulate(di32, hn::BitCast(d16, hn::TableLookupBytesOr0(v, redGreen)),
                                              redGreenWeights, hn::Zero(di32), odd);
    sums = hn::ReorderWidenMulAccumulate(di32, hn::BitCast(d16, hn::TableLookupBytesOr0(v, blue)), blueWeights,
                                         sums, odd);
    return hn::BitCast(D32(), hn::RearrangeToOddPlusEven(sums, odd));
}

// floor(sum / 10000) in every 32-bit lane.
HWY_INLINE V32 DivideBy10000(V32 sums) {
    const D32 d32;
    const D64 d64;
    const V32 reciprocal = hn::Set(d32, kReciprocal);
    const auto even = hn::ShiftRight<kReciprocalShift>(hn::MulEven(sums, reciprocal));
    const V32 oddSums = hn::BitCast(d32, hn::ShiftRight<32>(hn::BitCast(d64, sums)));
    const auto odd = hn::ShiftRight<kReciprocalShift>(hn::MulEven(oddSums, reciprocal));
    return hn::Or(hn::BitCast(d32, even), hn::BitCast(d32, hn::ShiftLeft<32>(odd)));
}

// The low bytes of four vectors of quotients, in order. x86 packs within
// 16-byte blocks, saturating (the quotients stay below 2^16, and the 16-bit
// ones are cut to their low bytes first); one move of 32-bit lanes then
// puts the blocks' runs of four in order.
HWY_INLINE V8 LowBytes(V32 q0, V32 q1, V32 q2, V32 q3) {
    const D8 d8;
    const DU16 d16;
#if HWY_TARGET == HWY_SSE4
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    const __m128i words01 = _mm_and_si128(_mm_packus_epi32(q0.raw, q1.raw), lowBytes);
    const __m128i words23 = _mm_and_si128(_mm_packus_epi32(q2.raw, q3.raw), lowBytes);
    (void)d16;
    return V8{_mm_packus_epi16(words01, words23)};
#elif HWY_TARGET == HWY_AVX2
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i words01 = _mm256_and_si256(_mm256_packus_epi32(q0.raw, q1.raw), lowBytes);
    const __m256i words23 = _mm256_and_si256(_mm256_packus_epi32(q2.raw, q3.raw), lowBytes);
    // Runs of four: q0 q1 q2 q3 of the low blocks, then of the high ones.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    (void)d16;
    return V8{_mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order)};
#elif HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
    const __m512i words01 = _mm512_and_si512(_mm512_packus_epi32(q0.raw, q1.raw), lowBytes);
    const __m512i words23 = _mm512_and_si512(_mm512_packus_epi32(q2.raw, q3.raw), lowBytes);
    // Run 4j + k is block j of quotient vector k.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    (void)d16;
    return V8{_mm512_permutexvar_epi32(order, _mm512_packus_epi16(words01, words23))};
#else
    const auto words01 = hn::ConcatEven(d16, hn::BitCast(d16, q1), hn::BitCast(d16, q0));
    const auto words23 = hn::ConcatEven(d16, hn::BitCast(d16, q3), hn::BitCast(d16, q2));
    return hn::ConcatEven(d8, hn::BitCast(d8, words23), hn::BitCast(d8, words01));
#endif
}

#endif

uint64_t WeightedGrey(const BYTE* in, BYTE* out, uint64_t pixels, const DWORD weight[3]) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)in, (void)out, (void)pixels, (void)weight;
    return 0;
#else
    const D8 d8;
    const D16 d16;
    const D32 d32;
    const uint64_t n = hn::Lanes(d8);
    const uint64_t quarter = n / 4;
    const V8 redGreen = hn::LoadDup128(d8, kRedGreen);
    const V8 blue = hn::LoadDup128(d8, kBlue);
    const auto redGreenWeights = hn::BitCast(d16, hn::Set(d32, weight[0] | (weight[1] << 16)));
    const auto blueWeights = hn::BitCast(d16, hn::Set(d32, weight[2]));
    const V32 iota = hn::Iota(d32, 0);
    const V32 spread = hn::Sub(iota, hn::ShiftRight<2>(iota));
    uint64_t i = 0;
    // Four vectors of sums a step; the last load ends 3 n / 4 + n bytes
    // after the step's third quarter begins.
    for (; 3 * i + 13 * quarter <= 3 * pixels; i += n) {
        const BYTE* p = in + 3 * i;
        const V32 q0 = DivideBy10000(WeightedSums(p, spread, redGreen, blue, redGreenWeights, blueWeights));
        const V32 q1 =
            DivideBy10000(WeightedSums(p + 3 * quarter, spread, redGreen, blue, redGreenWeights, blueWeights));
        const V32 q2 =
            DivideBy10000(WeightedSums(p + 6 * quarter, spread, redGreen, blue, redGreenWeights, blueWeights));
        const V32 q3 =
            DivideBy10000(WeightedSums(p + 9 * quarter, spread, redGreen, blue, redGreenWeights, blueWeights));
        // Quotients stay below 2^16 for weights below 2^15.
        hn::StoreU(LowBytes(q0, q1, q2, q3), d8, out + i);
    }
    // Then a vector of sums a step, while its load stays within the line.
    const hn::Rebind<uint8_t, D32> dq8;
    const hn::Rebind<int32_t, D32> dqi32;
    for (; 3 * i + n <= 3 * pixels; i += quarter) {
        const V32 q = DivideBy10000(WeightedSums(in + 3 * i, spread, redGreen, blue, redGreenWeights, blueWeights));
        const auto low = hn::BitCast(dqi32, hn::And(q, hn::Set(d32, 0xFF)));
        hn::StoreU(hn::DemoteTo(dq8, low), dq8, out + i);
    }
    return i;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(WeightedGrey);
}  // namespace ks_image

uint64_t VectorWeightedGrey(const BYTE* in, BYTE* out, uint64_t pixels, const DWORD weight[3]) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(WeightedGrey)(in, out, pixels, weight);
}
#endif
