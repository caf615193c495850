// Vector bilinear sampling: a block of samples (one a 32-bit lane) at a
// time, blended in integers as the plain sample is. Where the block's left
// neighbours lie in a row, one or two pixels apart, on two or three lines
// (a turn of a few degrees, nearly every block; or a half-size copy), each
// line's bytes are loaded and spread to the samples; otherwise they are
// gathered by each sample's offset. Samples near the page's edges go one
// at a time.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/hwy_bilinear_sampler.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <algorithm>
#include <cstring>

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "geometry/bilinear_blend.h"

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_bilinear {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using namespace bilinear;

// A turned line crosses the page's lines and moves on to the next cache
// lines every few samples, which the processor's own prefetch does not
// foresee; the output lines a few lines on read the page a few lines
// further down, so those lines are fetched now.
constexpr uint64_t kAheadLines = 4;

#if HWY_TARGET == HWY_AVX2
// On AVX2 the portable form below is slower than this one, which blends in
// 16-bit pairs of bytes (maddubs), spreads the neighbours of eight samples
// from a few loads a line by byte shuffles across both halves, and keeps
// the gathers for the blocks not in a row; so AVX2 keeps it. AVX-512, SSE4
// and Arm take the portable form.
namespace avx2 {

// Per sample: the down weights as a byte pair (upper, lower) twice, the
// across weights as a 16-bit pair (left, right).
inline void Weights(__m256i sx, __m256i sy, __m256i* down, __m256i* across) {
  const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(sy, kFracBits - kDownBits), _mm256_set1_epi32(63));
  const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(sx, kFracBits - kAcrossBits), _mm256_set1_epi32(127));
  const __m256i pair = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(64), fy), _mm256_slli_epi32(fy, 8));
  *down = _mm256_or_si256(pair, _mm256_slli_epi32(pair, 16));
  *across = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(128), fx), _mm256_slli_epi32(fx, 16));
}

inline __m256i Offsets(__m256i sx, __m256i sy, int32_t stride, int channels) {
  const __m256i x0 = _mm256_srli_epi32(sx, kFracBits), y0 = _mm256_srli_epi32(sy, kFracBits);
  __m256i off = _mm256_mullo_epi32(y0, _mm256_set1_epi32(stride));
  if (channels == 3) return _mm256_add_epi32(off, _mm256_add_epi32(x0, _mm256_add_epi32(x0, x0)));
  return _mm256_add_epi32(off, x0);
}

// What a block of eight samples needs: its weights and where its upper
// neighbours start.
struct Block {
  __m256i down, across, offsets;
};
inline Block BlockAt(__m256i sx, __m256i sy, int32_t stride, int channels) {
  Block b;
  Weights(sx, sy, &b.down, &b.across);
  b.offsets = Offsets(sx, sy, stride, channels);
  return b;
}

// Eight grey samples from their neighbours, per lane the bytes (a0, b0,
// a1, b1): upper left, lower left, upper right, lower right.
inline void EightGrey(__m256i pairs, const Block& b, BYTE* o) {
  const __m256i columns = _mm256_maddubs_epi16(pairs, b.down);
  __m256i v = _mm256_madd_epi16(columns, b.across);
  v = _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(kRound)), kDownBits + kAcrossBits);
  v = _mm256_packus_epi16(_mm256_packs_epi32(v, v), v);
  const uint32_t lo = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v)));
  const uint32_t hi = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(v, 1)));
  std::memcpy(o, &lo, 4);
  std::memcpy(o + 4, &hi, 4);
}

// The neighbours of eight grey samples gathered by each one's offset: bytes
// x0 .. x0 + 3 of both lines.
inline __m256i GatheredGrey(const BYTE* data, int32_t stride, __m256i off) {
  const __m256i top = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data), off, 1);
  const __m256i bottom = _mm256_i32gather_epi32(reinterpret_cast<const int*>(data + stride), off, 1);
  const __m256i both = _mm256_or_si256(_mm256_and_si256(top, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(bottom, 16));
  const __m256i order = _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15,  //
                                         0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15);
  return _mm256_shuffle_epi8(both, order);
}

// The neighbours of eight grey samples whose left neighbours lie `pitch`
// (1 or 2) pixels apart on the lines at `upper` and `lower`, from one
// 16-byte load a line.
inline __m256i RowGrey(const BYTE* upper, const BYTE* lower, int pitch) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
  // (a0, b0, a1, b1, ... a7, b7) and (a8, b8, ... a15, b15).
  const __m128i low = _mm_unpacklo_epi8(a, b), high = _mm_unpackhi_epi8(a, b);
  if (pitch == 2) return _mm256_set_m128i(high, low);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9,  //
                                          0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9);
  return _mm256_shuffle_epi8(_mm256_set_m128i(_mm_alignr_epi8(high, low, 8), low), spread);
}

// Within each sample's qword the bytes become (R0, R1, G0, G1, B0, B1, -, -):
// each channel of the left neighbour beside that of the right.
inline __m256i PairsOf(__m256i qwords) {
  const __m256i pairs = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 7, 8, 11, 9, 12, 10, 13, 14, 15,  //
                                         0, 3, 1, 4, 2, 5, 6, 7, 8, 11, 9, 12, 10, 13, 14, 15);
  return _mm256_shuffle_epi8(qwords, pairs);
}

// Four colour samples from the paired bytes of their upper and lower
// neighbours, one sample a qword in the order (0, 1 | 2, 3): their R, G, B
// levels as 16-bit lanes in the same order, a spare lane after each.
inline __m256i FourRgb(__m256i top, __m256i bottom, __m256i down, __m256i across) {
  // Samples 0 and 2 (even) and 1 and 3 (odd), upper and lower bytes side by side.
  const __m256i even = _mm256_unpacklo_epi8(top, bottom), odd = _mm256_unpackhi_epi8(top, bottom);
  const __m256i pick_even = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), pick_odd = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  const __m256i round = _mm256_set1_epi32(kRound);
  __m256i e = _mm256_madd_epi16(_mm256_maddubs_epi16(even, _mm256_permutevar8x32_epi32(down, pick_even)),
                                _mm256_permutevar8x32_epi32(across, pick_even));
  __m256i d = _mm256_madd_epi16(_mm256_maddubs_epi16(odd, _mm256_permutevar8x32_epi32(down, pick_odd)),
                                _mm256_permutevar8x32_epi32(across, pick_odd));
  e = _mm256_srli_epi32(_mm256_add_epi32(e, round), kDownBits + kAcrossBits);
  d = _mm256_srli_epi32(_mm256_add_epi32(d, round), kDownBits + kAcrossBits);
  return _mm256_packs_epi32(e, d);
}

// The paired neighbour bytes of eight colour samples: upper and lower line
// for samples 0 to 3 and for 4 to 7.
struct Neighbours {
  __m256i top[2], bottom[2];
};

// Gathered by each sample's own offset.
inline Neighbours GatheredNeighbours(const BYTE* data, int32_t stride, __m256i off) {
  const auto* upper = reinterpret_cast<const long long*>(data);
  const auto* lower = reinterpret_cast<const long long*>(data + stride);
  const __m128i half[2] = {_mm256_castsi256_si128(off), _mm256_extracti128_si256(off, 1)};
  Neighbours n;
  for (int k = 0; k < 2; ++k) {
    n.top[k] = PairsOf(_mm256_i32gather_epi64(upper, half[k], 1));
    n.bottom[k] = PairsOf(_mm256_i32gather_epi64(lower, half[k], 1));
  }
  return n;
}

// The paired bytes of samples 4k to 4k + 3 from one line, their left
// neighbours `pitch` (1 or 2) pixels apart from `p` on: samples 4k and
// 4k + 1 in the low lane, 4k + 2 and 4k + 3 in the high lane.
inline __m256i SpreadLine(const BYTE* p, int pitch, int k) {
  if (pitch == 1) {
    // One 16-byte load serves all four (bytes 12k to 12k + 14).
    const __m256i spread = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 7, 3, 6, 4, 7, 5, 8, 9, 10,  //
                                            6, 9, 7, 10, 8, 11, 12, 13, 9, 12, 10, 13, 11, 14, 15, 15);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12 * k));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(bytes), spread);
  }
  // A load for each pair (bytes 24k to 24k + 27).
  const __m256i spread = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 7, 6, 9, 7, 10, 8, 11, 12, 13,  //
                                          0, 3, 1, 4, 2, 5, 6, 7, 6, 9, 7, 10, 8, 11, 12, 13);
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * k));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * k + 12));
  return _mm256_shuffle_epi8(_mm256_set_m128i(hi, lo), spread);
}

// Samples whose left neighbours are eight pixels in a row, x, x + pitch
// .. x + 7 pitch (a turn of a few degrees, nearly every block; pitch 2 for
// a half-size copy), on line y or y + 1: each line's bytes are read in a
// few loads and spread to the samples by shuffles, in place of a gather.
// `lower` marks the samples whose upper neighbour is on line y + 1 (all
// clear when `two_lines` is false).
inline Neighbours RowNeighbours(const BYTE* at, int32_t stride, int pitch, bool two_lines, __m256i lower) {
  const __m256i masks[2] = {_mm256_cvtepi32_epi64(_mm256_castsi256_si128(lower)),
                            _mm256_cvtepi32_epi64(_mm256_extracti128_si256(lower, 1))};
  Neighbours n;
  for (int k = 0; k < 2; ++k) {
    const __m256i l0 = SpreadLine(at, pitch, k), l1 = SpreadLine(at + stride, pitch, k);
    if (!two_lines) {
      n.top[k] = l0, n.bottom[k] = l1;
      continue;
    }
    const __m256i l2 = SpreadLine(at + 2 * int64_t{stride}, pitch, k);
    n.top[k] = _mm256_blendv_epi8(l0, l1, masks[k]);
    n.bottom[k] = _mm256_blendv_epi8(l1, l2, masks[k]);
  }
  return n;
}

// Eight colour samples, 24 bytes written.
inline void EightRgb(const Neighbours& n, const Block& b, BYTE* o) {
  // The weights of samples 4 to 7 moved down to lanes 0 to 3.
  const __m256i upper_half = _mm256_setr_epi32(4, 5, 6, 7, 4, 5, 6, 7);
  const __m256i first = FourRgb(n.top[0], n.bottom[0], b.down, b.across);
  const __m256i second = FourRgb(n.top[1], n.bottom[1], _mm256_permutevar8x32_epi32(b.down, upper_half),
                                 _mm256_permutevar8x32_epi32(b.across, upper_half));
  // Bytes (0, 1, 4, 5 | 2, 3, 6, 7), four a sample; then in order, three a sample.
  __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), _MM_SHUFFLE(3, 1, 2, 0));
  const __m256i tight = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  v = _mm256_shuffle_epi8(v, tight);
  const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), lo);
  const uint32_t lo_rest = static_cast<uint32_t>(_mm_extract_epi32(lo, 2));
  std::memcpy(o + 8, &lo_rest, 4);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), hi);
  const uint32_t hi_rest = static_cast<uint32_t>(_mm_extract_epi32(hi, 2));
  std::memcpy(o + 20, &hi_rest, 4);
}

inline void Prefetch(const BYTE* ahead, __m256i offsets) {
  _mm_prefetch(reinterpret_cast<const char*>(ahead + _mm256_cvtsi256_si32(offsets)), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(ahead + _mm256_extract_epi32(offsets, 7)), _MM_HINT_T0);
}

// The samples of a block whose upper neighbour is below line `y_top`.
inline __m256i LowerLanes(__m256i vy, int64_t y_top) {
  return _mm256_cmpgt_epi32(_mm256_srli_epi32(vy, kFracBits), _mm256_set1_epi32(static_cast<int32_t>(y_top)));
}

template <int kChannels>
void Avx2Line(const PageImage& page, const WideLimits& limits, int64_t sx, int64_t sy, int64_t dx, int64_t dy,
              uint32_t count, const Fill& fill, BYTE* o) {
  const int32_t stride = static_cast<int32_t>(page.stride);
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i step_x = _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int32_t>(dx)));
  const __m256i step_y = _mm256_mullo_epi32(steps, _mm256_set1_epi32(static_cast<int32_t>(dy)));
  uint32_t i = 0;
  while (i < count) {
    if (count - i >= 8 && Inside(limits, sx, sy) && Inside(limits, sx + 7 * dx, sy + 7 * dy)) {
      const __m256i vx = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(sx)), step_x);
      const __m256i vy = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(sy)), step_y);
      const Block block = BlockAt(vx, vy, stride, kChannels);
      Prefetch(page.data + kAheadLines * page.stride, block.offsets);
      const int64_t x_first = sx >> kFracBits, x_last = (sx + 7 * dx) >> kFracBits;
      const int64_t y_first = sy >> kFracBits, y_last = (sy + 7 * dy) >> kFracBits;
      const int64_t y_top = std::min(y_first, y_last), lines = std::max(y_first, y_last) - y_top + 2;
      // In a row: every step one pixel (or two) when the ends are 7 (14)
      // apart, as no step is longer; and the bytes read from x_first on,
      // 27 (51) of colour or 16 of grey, on the page on the lines the
      // samples reach.
      const int64_t pitch = x_last - x_first == 7 ? 1 : x_last - x_first == 14 ? 2 : 0;
      const int64_t reach = kChannels == 3 ? (pitch == 1 ? 10 : 18) : 16;
      const bool in_row = pitch != 0 && x_first + reach <= static_cast<int64_t>(page.width) && lines <= 3 &&
                          y_top + lines <= static_cast<int64_t>(page.height);
      if (in_row) {
        const BYTE* at = page.data + static_cast<uint64_t>(y_top) * page.stride + kChannels * x_first;
        if constexpr (kChannels == 3) {
          EightRgb(RowNeighbours(at, stride, static_cast<int>(pitch), lines == 3, LowerLanes(vy, y_top)), block, o);
        } else {
          __m256i pairs = RowGrey(at, at + stride, static_cast<int>(pitch));
          if (lines == 3)
            pairs = _mm256_blendv_epi8(pairs, RowGrey(at + stride, at + 2 * int64_t{stride}, static_cast<int>(pitch)),
                                       LowerLanes(vy, y_top));
          EightGrey(pairs, block, o);
        }
      } else if constexpr (kChannels == 3) {
        EightRgb(GatheredNeighbours(page.data, stride, block.offsets), block, o);
      } else {
        EightGrey(GatheredGrey(page.data, stride, block.offsets), block, o);
      }
      i += 8, sx += 8 * dx, sy += 8 * dy, o += 8 * kChannels;
      continue;
    }
    OneSample<kChannels>(page, sx, sy, fill, o);
    ++i, sx += dx, sy += dy, o += kChannels;
  }
}

}  // namespace avx2
#endif

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128
using D32 = hn::ScalableTag<int32_t>;
using V32 = hn::Vec<D32>;

// The product of two vectors whose lanes hold values below 2^16 whose
// product is too: in 16-bit halves, the upper ones 0.
HWY_INLINE V32 SmallProduct(D32 d, V32 a, V32 b) {
  const hn::Repartition<int16_t, D32> d16;
  return hn::BitCast(d, hn::Mul(hn::BitCast(d16, a), hn::BitCast(d16, b)));
}

// One channel of a block from the neighbours' levels and the weights (up
// = 64 - fy and down = fy; across the 16-bit pair 128 - fx, fx): each
// column blended down in 16 bits (at most 255 x 64), both columns across
// by a pairwise 16-bit multiply-add into 32 bits.
HWY_INLINE V32 BlendLanes(D32 d, V32 a0, V32 a1, V32 b0, V32 b1, V32 up, V32 down, V32 across) {
  const hn::Repartition<int16_t, D32> d16;
  const V32 left = hn::Add(SmallProduct(d, a0, up), SmallProduct(d, b0, down));
  const V32 right = hn::Add(SmallProduct(d, a1, up), SmallProduct(d, b1, down));
  const V32 columns = hn::Or(left, hn::ShiftLeft<16>(right));
  V32 odd = hn::Zero(d);
  const V32 even = hn::ReorderWidenMulAccumulate(d, hn::BitCast(d16, columns), hn::BitCast(d16, across), hn::Zero(d), odd);
  const V32 sum = hn::Add(hn::RearrangeToOddPlusEven(even, odd), hn::Set(d, static_cast<int32_t>(kRound)));
  return hn::ShiftRight<kDownBits + kAcrossBits>(sum);
}

// Byte `k` of every lane.
template <int k>
HWY_INLINE V32 ByteOf(D32 d, V32 v) {
  return hn::And(hn::ShiftRight<8 * k>(v), hn::Set(d, 0xFF));
}

// Channel `kChannel` of the left or right neighbours of the samples whose
// left neighbours are `pitch` (1 or 2) pixels apart from `p` on.
template <int kChannels, int kChannel, bool kRight>
HWY_INLINE V32 RowLevel(D32 d, const BYTE* p, int64_t pitch) {
  const hn::RebindToUnsigned<D32> du;
  const hn::Rebind<uint8_t, D32> d8;
  if (pitch == 1) {
    if constexpr (kChannels == 1) {
      return hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, p + kRight)));
    } else {
      hn::Vec<decltype(d8)> r, g, b;
      hn::LoadInterleaved3(d8, p + 3 * kRight, r, g, b);
      if constexpr (kChannel == 0) return hn::BitCast(d, hn::PromoteTo(du, r));
      if constexpr (kChannel == 1) return hn::BitCast(d, hn::PromoteTo(du, g));
      if constexpr (kChannel == 2) return hn::BitCast(d, hn::PromoteTo(du, b));
    }
  }
  // Two pixels a sample: the left one in the low byte of a 16-bit lane,
  // the right one in the high byte.
  const hn::Rebind<uint16_t, D32> d16;
  const hn::Repartition<uint8_t, decltype(d16)> d8x2;
  hn::Vec<decltype(d8x2)> level;
  if constexpr (kChannels == 1) {
    level = hn::LoadU(d8x2, p);
  } else {
    hn::Vec<decltype(d8x2)> r, g, b;
    hn::LoadInterleaved3(d8x2, p, r, g, b);
    if constexpr (kChannel == 0) level = r;
    if constexpr (kChannel == 1) level = g;
    if constexpr (kChannel == 2) level = b;
  }
  const auto pairs = hn::PromoteTo(du, hn::BitCast(d16, level));
  return hn::BitCast(d, kRight ? hn::ShiftRight<8>(pairs) : hn::And(pairs, hn::Set(du, 0xFF)));
}

// Channel `kChannel` of a block whose neighbours lie in a row from `at` on
// line y_top: two lines, or three with `lower` the samples whose upper
// neighbour is on line y_top + 1.
template <int kChannels, int kChannel>
HWY_INLINE V32 RowChannel(D32 d, const BYTE* at, int64_t stride, int64_t pitch, bool three, hn::Mask<D32> lower,
                          V32 up, V32 down, V32 across) {
  const BYTE* l1 = at + stride;
  V32 a0 = RowLevel<kChannels, kChannel, false>(d, at, pitch), a1 = RowLevel<kChannels, kChannel, true>(d, at, pitch);
  V32 b0 = RowLevel<kChannels, kChannel, false>(d, l1, pitch), b1 = RowLevel<kChannels, kChannel, true>(d, l1, pitch);
  if (three) {
    const BYTE* l2 = l1 + stride;
    a0 = hn::IfThenElse(lower, b0, a0), a1 = hn::IfThenElse(lower, b1, a1);
    b0 = hn::IfThenElse(lower, RowLevel<kChannels, kChannel, false>(d, l2, pitch), b0);
    b1 = hn::IfThenElse(lower, RowLevel<kChannels, kChannel, true>(d, l2, pitch), b1);
  }
  return BlendLanes(d, a0, a1, b0, b1, up, down, across);
}

template <int kChannels>
void WideLine(const PageImage& page, const WideLimits& limits, int64_t sx, int64_t sy, int64_t dx, int64_t dy,
              uint32_t count, const Fill& fill, BYTE* o) {
  const D32 d;
  const hn::Rebind<uint8_t, D32> d8;
  const uint32_t n = static_cast<uint32_t>(hn::Lanes(d));
  const int32_t stride = static_cast<int32_t>(page.stride);
  const auto* upper = reinterpret_cast<const int32_t*>(page.data);
  const auto* lower = reinterpret_cast<const int32_t*>(page.data + page.stride);
  const V32 lanes = hn::Iota(d, 0);
  const V32 step_x = hn::Mul(lanes, hn::Set(d, static_cast<int32_t>(dx)));
  const V32 step_y = hn::Mul(lanes, hn::Set(d, static_cast<int32_t>(dy)));
  const int64_t span_x = int64_t{n - 1} * dx, span_y = int64_t{n - 1} * dy;
  uint32_t i = 0;
  while (i < count) {
    if (count - i >= n && Inside(limits, sx, sy) && Inside(limits, sx + span_x, sy + span_y)) {
      const V32 vx = hn::Add(hn::Set(d, static_cast<int32_t>(sx)), step_x);
      const V32 vy = hn::Add(hn::Set(d, static_cast<int32_t>(sy)), step_y);
      const V32 fy = hn::And(hn::ShiftRight<kFracBits - kDownBits>(vy), hn::Set(d, 63));
      const V32 fx = hn::And(hn::ShiftRight<kFracBits - kAcrossBits>(vx), hn::Set(d, 127));
      const V32 up = hn::Sub(hn::Set(d, 64), fy);
      const V32 across = hn::Or(hn::Sub(hn::Set(d, 128), fx), hn::ShiftLeft<16>(fx));
      const V32 x0 = hn::ShiftRight<kFracBits>(vx), y0 = hn::ShiftRight<kFracBits>(vy);
      const V32 column = kChannels == 3 ? hn::Add(x0, hn::Add(x0, x0)) : x0;
      const V32 offsets = hn::Add(hn::Mul(y0, hn::Set(d, stride)), column);
      const BYTE* ahead = page.data + kAheadLines * page.stride;
      hwy::Prefetch(ahead + (sy >> kFracBits) * stride + (sx >> kFracBits) * kChannels);
      hwy::Prefetch(ahead + ((sy + span_y) >> kFracBits) * stride + ((sx + span_x) >> kFracBits) * kChannels);
      // In a row: every step one pixel (or two) when the ends are n - 1
      // (2n - 2) apart, as no step is longer; the bytes up to the last
      // sample's right neighbour on the lines the samples reach.
      const int64_t x_first = sx >> kFracBits, x_last = (sx + span_x) >> kFracBits;
      const int64_t y_first = sy >> kFracBits, y_last = (sy + span_y) >> kFracBits;
      const int64_t y_top = std::min(y_first, y_last), lines = std::max(y_first, y_last) - y_top + 2;
      const int64_t pitch = x_last - x_first == n - 1 ? 1 : x_last - x_first == 2 * (n - 1) ? 2 : 0;
      const bool in_row = pitch != 0 && x_first + pitch * n + (pitch == 1) <= int64_t{page.width} && lines <= 3 &&
                          y_top + lines <= int64_t{page.height};
      if (in_row) {
        const auto lower = hn::Gt(y0, hn::Set(d, static_cast<int32_t>(y_top)));
        const BYTE* at = page.data + static_cast<uint64_t>(y_top) * page.stride + kChannels * x_first;
        const int64_t st = static_cast<int64_t>(page.stride);
        if constexpr (kChannels == 1) {
          const V32 v = RowChannel<1, 0>(d, at, st, pitch, lines == 3, lower, up, fy, across);
          hn::StoreU(hn::DemoteTo(d8, v), d8, o);
        } else {
          const V32 r = RowChannel<3, 0>(d, at, st, pitch, lines == 3, lower, up, fy, across);
          const V32 g = RowChannel<3, 1>(d, at, st, pitch, lines == 3, lower, up, fy, across);
          const V32 b = RowChannel<3, 2>(d, at, st, pitch, lines == 3, lower, up, fy, across);
          hn::StoreInterleaved3(hn::DemoteTo(d8, r), hn::DemoteTo(d8, g), hn::DemoteTo(d8, b), d8, o);
        }
      } else if constexpr (kChannels == 1) {
        // Bytes x0 .. x0 + 3 of both lines; the first two are the neighbours.
        const V32 top = hn::GatherOffset(d, upper, offsets), bottom = hn::GatherOffset(d, lower, offsets);
        const V32 v = BlendLanes(d, ByteOf<0>(d, top), ByteOf<1>(d, top), ByteOf<0>(d, bottom), ByteOf<1>(d, bottom),
                                 up, fy, across);
        hn::StoreU(hn::DemoteTo(d8, v), d8, o);
      } else {
        // Bytes R0 G0 B0 R1 of the left neighbour and R1 G1 B1 R2 of the
        // right (three on), on both lines.
        const V32 right_offsets = hn::Add(offsets, hn::Set(d, 3));
        const V32 tl = hn::GatherOffset(d, upper, offsets), tr = hn::GatherOffset(d, upper, right_offsets);
        const V32 bl = hn::GatherOffset(d, lower, offsets), br = hn::GatherOffset(d, lower, right_offsets);
        const V32 r = BlendLanes(d, ByteOf<0>(d, tl), ByteOf<0>(d, tr), ByteOf<0>(d, bl), ByteOf<0>(d, br), up, fy, across);
        const V32 g = BlendLanes(d, ByteOf<1>(d, tl), ByteOf<1>(d, tr), ByteOf<1>(d, bl), ByteOf<1>(d, br), up, fy, across);
        const V32 b = BlendLanes(d, ByteOf<2>(d, tl), ByteOf<2>(d, tr), ByteOf<2>(d, bl), ByteOf<2>(d, br), up, fy, across);
        hn::StoreInterleaved3(hn::DemoteTo(d8, r), hn::DemoteTo(d8, g), hn::DemoteTo(d8, b), d8, o);
      }
      i += n, sx += int64_t{n} * dx, sy += int64_t{n} * dy, o += n * kChannels;
      continue;
    }
    OneSample<kChannels>(page, sx, sy, fill, o);
    ++i, sx += dx, sy += dy, o += kChannels;
  }
}
#endif

bool SampleLineOf(const PageImage& page, const WideLimits& limits, int64_t sx, int64_t sy, int64_t dx, int64_t dy,
                  uint32_t count, const Fill& fill, BYTE* out) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
  // One lane: the plain loop is faster.
  (void)page, (void)limits, (void)sx, (void)sy, (void)dx, (void)dy, (void)count, (void)fill, (void)out;
  return false;
#else
#if HWY_TARGET == HWY_AVX2
  if (page.bits == 24)
    avx2::Avx2Line<3>(page, limits, sx, sy, dx, dy, count, fill, out);
  else
    avx2::Avx2Line<1>(page, limits, sx, sy, dx, dy, count, fill, out);
#else
  if (page.bits == 24)
    WideLine<3>(page, limits, sx, sy, dx, dy, count, fill, out);
  else
    WideLine<1>(page, limits, sx, sy, dx, dy, count, fill, out);
#endif
  return true;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_bilinear
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_bilinear {
HWY_EXPORT(SampleLineOf);
}  // namespace ks_bilinear

bool VectorSampleLine(const PageImage& page, const bilinear::WideLimits& limits, int64_t sx, int64_t sy, int64_t dx,
                      int64_t dy, uint32_t count, const Fill& fill, BYTE* out) {
  using namespace ks_bilinear;  // the dispatch names the per-target namespaces unqualified
  return HWY_DYNAMIC_DISPATCH(SampleLineOf)(page, limits, sx, sy, dx, dy, count, fill, out);
}
#endif
