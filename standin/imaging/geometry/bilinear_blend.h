// One bilinear sample, one at a time: the plain form that every path of
// the sampler gives byte for byte, and that the vector paths fall back to
// near the page's edges.
#ifndef KS_IMAGING_BILINEAR_BLEND_H
#define KS_IMAGING_BILINEAR_BLEND_H

#include <cstdint>

#include "geometry/bilinear_sampler.h"

namespace bilinear {

constexpr int kFracBits = kSampleFracBits;
constexpr int64_t kOne = kSampleOne;
// Weights: 64 steps down, 128 across.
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

// The sample at (sx, sy).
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

// The vector paths read a few bytes from each sample's left neighbours on
// both of its lines: a block of samples takes them when its first and last
// sample (and so all between) have those bytes on the page.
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

}  // namespace bilinear

// The vector line, on the instruction set Highway chose at run time: false
// (nothing written) where that has no vectors.
bool VectorSampleLine(const PageImage& page, const bilinear::WideLimits& limits, int64_t sx, int64_t sy, int64_t dx,
                      int64_t dy, uint32_t count, const Fill& fill, BYTE* out);

#endif
