#include "bilinear_sampler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KS_SAMPLER_X86 1
#endif

namespace {
std::atomic<bool> g_allow_wide{true};

constexpr int kFracBits = kSampleFracBits;
constexpr int64_t kOne = kSampleOne;
// Weights: 64 steps down (a byte pair of weights fits a signed byte for the
// eight-wide path), 128 across.
constexpr int kDownBits = 6, kAcrossBits = 7;
constexpr uint32_t kRound = 1u << (kDownBits + kAcrossBits - 1);

inline uint32_t DownWeight(int64_t sy) { return static_cast<uint32_t>(sy >> (kFracBits - kDownBits)) & 63u; }
inline uint32_t AcrossWeight(int64_t sx) { return static_cast<uint32_t>(sx >> (kFracBits - kAcrossBits)) & 127u; }

// One channel of a sample from its four neighbours: a0, a1 on the upper
// line, b0, b1 below.
inline BYTE Blend(uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1, uint32_t fx, uint32_t fy) {
  const uint32_t left = a0 * (64 - fy) + b0 * fy, right = a1 * (64 - fy) + b1 * fy;
  return static_cast<BYTE>((left * (128 - fx) + right * fx + kRound) >> (kDownBits + kAcrossBits));
}

template <int kChannels>
inline void PutFill(const Fill& fill, BYTE* o) {
  if constexpr (kChannels == 3) {
    o[0] = fill.rgb[0], o[1] = fill.rgb[1], o[2] = fill.rgb[2];
  } else {
    o[0] = fill.grey;
  }
}

// Sample i of the line, one at a time; every path falls back to this one
// near the page's edges.
template <int kChannels>
inline void OneSample(const PageImage& page, int64_t sx, int64_t sy, const Fill& fill, BYTE* o) {
  const int64_t w = page.width, h = page.height;
  const int64_t x0 = sx >> kFracBits, y0 = sy >> kFracBits;
  if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h) return PutFill<kChannels>(fill, o);
  // At the page's edge the edge pixel stands in for its missing neighbour.
  const int64_t xa = x0 < 0 ? 0 : x0, xb = x0 + 1 < w ? x0 + 1 : w - 1;
  const int64_t ya = y0 < 0 ? 0 : y0, yb = y0 + 1 < h ? y0 + 1 : h - 1;
  const BYTE* a = page.data + static_cast<uint64_t>(ya) * page.stride;
  const BYTE* b = page.data + static_cast<uint64_t>(yb) * page.stride;
  const uint32_t fx = AcrossWeight(sx), fy = DownWeight(sy);
  for (int c = 0; c < kChannels; ++c)
    o[c] = Blend(a[xa * kChannels + c], a[xb * kChannels + c], b[xa * kChannels + c], b[xb * kChannels + c], fx, fy);
}

template <int kChannels>
void NarrowLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                const Fill& fill, BYTE* o) {
  for (uint32_t i = 0; i < count; ++i, sx += dx, sy += dy, o += kChannels) OneSample<kChannels>(page, sx, sy, fill, o);
}

#if defined(KS_SAMPLER_X86)
// The eight-wide path reads four (grey) or eight (colour) bytes from each
// sample's left neighbours, gathered by 32-bit offsets; a block of eight
// samples takes it when its first and last sample (and so all between)
// have those bytes on the page.
struct WideLimits {
  uint64_t x, y;  // exclusive bounds of sx and sy
};
template <int kChannels>
bool WideUsable(const PageImage& page, WideLimits* limits) {
  const uint32_t reach = kChannels == 3 ? 3 : 4;  // pixels x0 .. x0 + reach - 1 read
  if (page.width < reach || page.height < 2 || page.width >= 32768 || page.height >= 32768) return false;
  if (page.stride * page.height >= (uint64_t{1} << 31)) return false;
  limits->x = static_cast<uint64_t>(page.width - reach + 1) << kFracBits;
  limits->y = static_cast<uint64_t>(page.height - 1) << kFracBits;
  return true;
}

inline bool Inside(const WideLimits& l, int64_t sx, int64_t sy) {
  return static_cast<uint64_t>(sx) < l.x && static_cast<uint64_t>(sy) < l.y;
}

// Per sample: the down weights as a byte pair (upper, lower) twice, the
// across weights as a 16-bit pair (left, right).
__attribute__((target("avx2"))) inline void Weights(__m256i sx, __m256i sy, __m256i* down, __m256i* across) {
  const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(sy, kFracBits - kDownBits), _mm256_set1_epi32(63));
  const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(sx, kFracBits - kAcrossBits), _mm256_set1_epi32(127));
  const __m256i pair = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(64), fy), _mm256_slli_epi32(fy, 8));
  *down = _mm256_or_si256(pair, _mm256_slli_epi32(pair, 16));
  *across = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(128), fx), _mm256_slli_epi32(fx, 16));
}

__attribute__((target("avx2"))) inline __m256i Offsets(__m256i sx, __m256i sy, int32_t stride, int channels) {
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
__attribute__((target("avx2"))) inline Block BlockAt(__m256i sx, __m256i sy, int32_t stride, int channels) {
  Block b;
  Weights(sx, sy, &b.down, &b.across);
  b.offsets = Offsets(sx, sy, stride, channels);
  return b;
}

// Eight grey samples from their neighbours, per lane the bytes (a0, b0,
// a1, b1): upper left, lower left, upper right, lower right.
__attribute__((target("avx2"))) inline void EightGrey(__m256i pairs, const Block& b, BYTE* o) {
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
__attribute__((target("avx2"))) inline __m256i GatheredGrey(const BYTE* data, int32_t stride, __m256i off) {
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
__attribute__((target("avx2"))) inline __m256i RowGrey(const BYTE* upper, const BYTE* lower, int pitch) {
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
__attribute__((target("avx2"))) inline __m256i PairsOf(__m256i qwords) {
  const __m256i pairs = _mm256_setr_epi8(0, 3, 1, 4, 2, 5, 6, 7, 8, 11, 9, 12, 10, 13, 14, 15,  //
                                         0, 3, 1, 4, 2, 5, 6, 7, 8, 11, 9, 12, 10, 13, 14, 15);
  return _mm256_shuffle_epi8(qwords, pairs);
}

// Four colour samples from the paired bytes of their upper and lower
// neighbours, one sample a qword in the order (0, 1 | 2, 3): their R, G, B
// levels as 16-bit lanes in the same order, a spare lane after each.
__attribute__((target("avx2"))) inline __m256i FourRgb(__m256i top, __m256i bottom, __m256i down, __m256i across) {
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
__attribute__((target("avx2"))) inline Neighbours GatheredNeighbours(const BYTE* data, int32_t stride, __m256i off) {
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
__attribute__((target("avx2"))) inline __m256i SpreadLine(const BYTE* p, int pitch, int k) {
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
__attribute__((target("avx2"))) inline Neighbours RowNeighbours(const BYTE* at, int32_t stride, int pitch,
                                                                 bool two_lines, __m256i lower) {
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
__attribute__((target("avx2"))) inline void EightRgb(const Neighbours& n, const Block& b, BYTE* o) {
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

// A turned line crosses the page's lines and moves on to the next cache
// lines every few samples, which the processor's own prefetch does not
// foresee; the output lines a few lines on read the page a few lines
// further down, so those lines are fetched now.
constexpr uint64_t kAheadLines = 4;
__attribute__((target("avx2"))) inline void Prefetch(const BYTE* ahead, __m256i offsets) {
  _mm_prefetch(reinterpret_cast<const char*>(ahead + _mm256_cvtsi256_si32(offsets)), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(ahead + _mm256_extract_epi32(offsets, 7)), _MM_HINT_T0);
}

template <int kChannels>
__attribute__((target("avx2"))) void WideLine(const PageImage& page, const WideLimits& limits, int64_t sx, int64_t sy,
                                              int64_t dx, int64_t dy, uint32_t count, const Fill& fill, BYTE* o) {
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
      if constexpr (kChannels == 3) {
        const int64_t x_first = sx >> kFracBits, x_last = (sx + 7 * dx) >> kFracBits;
        const int64_t y_first = sy >> kFracBits, y_last = (sy + 7 * dy) >> kFracBits;
        const int64_t y_top = std::min(y_first, y_last), lines = std::max(y_first, y_last) - y_top + 2;
        // Every step one pixel (or two) when the ends are 7 (14) apart, as
        // no step is longer; 27 (51) bytes read from x_first on, on the
        // lines the samples reach.
        const int64_t pitch = x_last - x_first == 7 ? 1 : x_last - x_first == 14 ? 2 : 0;
        const int64_t reach = pitch == 1 ? 10 : 18;
        const bool in_row = pitch != 0 && x_first + reach <= static_cast<int64_t>(page.width) && lines <= 3 &&
                            y_top + lines <= static_cast<int64_t>(page.height);
        if (in_row) {
          const __m256i lower = _mm256_cmpgt_epi32(_mm256_srli_epi32(vy, kFracBits),
                                                   _mm256_set1_epi32(static_cast<int32_t>(y_top)));
          const BYTE* at = page.data + static_cast<uint64_t>(y_top) * page.stride + 3 * x_first;
          EightRgb(RowNeighbours(at, stride, static_cast<int>(pitch), lines == 3, lower), block, o);
        } else {
          EightRgb(GatheredNeighbours(page.data, stride, block.offsets), block, o);
        }
      } else {
        // Bytes x_first .. x_first + 15 read on the lines the samples reach.
        const int64_t x_first = sx >> kFracBits, x_last = (sx + 7 * dx) >> kFracBits;
        const int64_t y_first = sy >> kFracBits, y_last = (sy + 7 * dy) >> kFracBits;
        const int64_t y_top = std::min(y_first, y_last), lines = std::max(y_first, y_last) - y_top + 2;
        const int64_t pitch = x_last - x_first == 7 ? 1 : x_last - x_first == 14 ? 2 : 0;
        const bool in_row = pitch != 0 && x_first + 16 <= static_cast<int64_t>(page.width) && lines <= 3 &&
                            y_top + lines <= static_cast<int64_t>(page.height);
        if (in_row) {
          const BYTE* at = page.data + static_cast<uint64_t>(y_top) * page.stride + x_first;
          __m256i pairs = RowGrey(at, at + stride, static_cast<int>(pitch));
          if (lines == 3) {
            const __m256i lower = _mm256_cmpgt_epi32(_mm256_srli_epi32(vy, kFracBits),
                                                     _mm256_set1_epi32(static_cast<int32_t>(y_top)));
            pairs = _mm256_blendv_epi8(pairs, RowGrey(at + stride, at + 2 * int64_t{stride}, static_cast<int>(pitch)),
                                       lower);
          }
          EightGrey(pairs, block, o);
        } else {
          EightGrey(GatheredGrey(page.data, stride, block.offsets), block, o);
        }
      }
      i += 8, sx += 8 * dx, sy += 8 * dy, o += 8 * kChannels;
      continue;
    }
    OneSample<kChannels>(page, sx, sy, fill, o);
    ++i, sx += dx, sy += dy, o += kChannels;
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

template <int kChannels>
void AnyLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count, const Fill& fill,
             BYTE* o) {
#if defined(KS_SAMPLER_X86)
  WideLimits limits;
  // Eight steps must stay within the 32-bit lanes (a reduced copy steps by
  // a few pixels, a turn by one).
  constexpr int64_t kLongestStep = 64 * kOne;
  const bool small_steps = dx >= -kLongestStep && dx <= kLongestStep && dy >= -kLongestStep && dy <= kLongestStep;
  if (small_steps && g_allow_wide.load(std::memory_order_relaxed) && HasAvx2() && WideUsable<kChannels>(page, &limits))
    return WideLine<kChannels>(page, limits, sx, sy, dx, dy, count, fill, o);
#endif
  NarrowLine<kChannels>(page, sx, sy, dx, dy, count, fill, o);
}
}  // namespace

void SampleLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                const Fill& fill, BYTE* out) {
  if (page.bits == 24) return AnyLine<3>(page, sx, sy, dx, dy, count, fill, out);
  if (page.bits == 8) return AnyLine<1>(page, sx, sy, dx, dy, count, fill, out);
}

void AllowWideSampling(bool allow) { g_allow_wide.store(allow, std::memory_order_relaxed); }
