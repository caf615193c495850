// Vector column sums: the bytes of a line widened to 16 bits and added to
// the sums, a vector of sums at a time.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/hwy_line_sums.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "geometry/line_sums.h"

HWY_BEFORE_NAMESPACE();
namespace ks_line_sums {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

uint64_t LineSums(const BYTE* line, uint64_t n, bool first, uint16_t* sum) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
  // One lane: the plain loop is as fast.
  (void)line, (void)n, (void)first, (void)sum;
  return 0;
#else
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const uint64_t lanes = hn::Lanes(d16);
  uint64_t i = 0;
  if (first) {
    for (; i + lanes <= n; i += lanes) hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, line + i)), d16, sum + i);
    return i;
  }
  for (; i + lanes <= n; i += lanes)
    hn::StoreU(hn::Add(hn::LoadU(d16, sum + i), hn::PromoteTo(d16, hn::LoadU(d8, line + i))), d16, sum + i);
  return i;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_line_sums
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_line_sums {
HWY_EXPORT(LineSums);
}  // namespace ks_line_sums

uint64_t VectorLineSums(const BYTE* line, uint64_t n, bool first, uint16_t* sum) {
  using namespace ks_line_sums;  // the dispatch names the per-target namespaces unqualified
  return HWY_DYNAMIC_DISPATCH(LineSums)(line, n, first, sum);
}
#endif
