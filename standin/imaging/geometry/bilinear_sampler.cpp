/*
 * Samples one line by depth: SampleLine picks the channel count, AnyLine tries the vector path and
 * otherwise hands the whole line to NarrowLine.
 */
#include "bilinear_sampler.h"

#include <atomic>

#include "geometry/bilinear_blend.h"

namespace {
using namespace bilinear;

// Relaxed order is enough, since the flag guards no other data and either path gives the same
// bytes.
std::atomic<bool> g_allow_wide{true};

template <int kChannels>
void NarrowLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                const Fill& fill, BYTE* o) {
  for (uint32_t i = 0; i < count; ++i, sx += dx, sy += dy, o += kChannels) OneSample<kChannels>(page, sx, sy, fill, o);
}

template <int kChannels>
void AnyLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count, const Fill& fill,
             BYTE* o) {
  WideLimits limits;
  // A block's steps must stay within 32-bit lanes (a reduced copy steps by
  // a few pixels, a turn by one).
  constexpr int64_t kLongestStep = 64 * kOne;
  const bool small_steps = dx >= -kLongestStep && dx <= kLongestStep && dy >= -kLongestStep && dy <= kLongestStep;
  // The order matters: WideUsable fills limits before VectorSampleLine reads them. A false result
  // has written nothing, so the narrow loop can start at the first sample.
  if (small_steps && g_allow_wide.load(std::memory_order_relaxed) && WideUsable<kChannels>(page, &limits) &&
      VectorSampleLine(page, limits, sx, sy, dx, dy, count, fill, o))
    return;
  NarrowLine<kChannels>(page, sx, sy, dx, dy, count, fill, o);
}
}  // namespace

void SampleLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                const Fill& fill, BYTE* out) {
  // A page of another depth matches neither test and leaves out untouched.
  if (page.bits == 24) return AnyLine<3>(page, sx, sy, dx, dy, count, fill, out);
  if (page.bits == 8) return AnyLine<1>(page, sx, sy, dx, dy, count, fill, out);
}

void AllowWideSampling(bool allow) { g_allow_wide.store(allow, std::memory_order_relaxed); }
