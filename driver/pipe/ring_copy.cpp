// Copying into pipe storage: a plain memcpy, or for large copies into a
// cold ring non-temporal stores, which leave the destination out of the
// caches (on Arm, Highway's SVE stores are non-temporal, its NEON stores
// ordinary ones).
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each; the choice is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "pipe/ring_copy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pipe/ring_copy.h"

HWY_BEFORE_NAMESPACE();
namespace ks_pipe {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Streams whole vectors to a destination aligned to the vector; the
// unaligned head and the tail go through memcpy (Highway's one-lane forms
// are a memcpy at once).
void StreamCopy(unsigned char* d, const unsigned char* s, uint64_t n) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    std::memcpy(d, s, n);
#else
    const hn::ScalableTag<uint8_t> du8;
    const uint64_t lanes = hn::Lanes(du8);
    const uint64_t misalign = reinterpret_cast<uintptr_t>(d) % lanes;
    const uint64_t head = std::min<uint64_t>(n, misalign == 0 ? 0 : lanes - misalign);
    std::memcpy(d, s, head);
    uint64_t i = head;
    // Four vectors a round, as the stores of a cache line go out together.
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        const auto a = hn::LoadU(du8, s + i);
        const auto b = hn::LoadU(du8, s + i + lanes);
        const auto c = hn::LoadU(du8, s + i + 2 * lanes);
        const auto e = hn::LoadU(du8, s + i + 3 * lanes);
        hn::Stream(a, du8, d + i);
        hn::Stream(b, du8, d + i + lanes);
        hn::Stream(c, du8, d + i + 2 * lanes);
        hn::Stream(e, du8, d + i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes) {
        hn::Stream(hn::LoadU(du8, s + i), du8, d + i);
    }
    // The streamed stores are ordered before the writer publishes the bytes
    // to the reader under the pipe lock.
    hwy::FlushStream();
    std::memcpy(d + i, s + i, n - i);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_pipe
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_pipe {
HWY_EXPORT(StreamCopy);
}  // namespace ks_pipe

void CopyIntoRing(unsigned char* destination, const unsigned char* source, size_t n, long long ringBytes)
{
    if (n >= kStreamedCopyBytes && ringBytes >= kColdRingBytes) {
        StreamCopyIntoRing(destination, source, n);
        return;
    }
    std::memcpy(destination, source, n);
}

void StreamCopyIntoRing(unsigned char* destination, const unsigned char* source, size_t n)
{
    using namespace ks_pipe;  // the dispatch names the per-target namespaces unqualified
    HWY_DYNAMIC_DISPATCH(StreamCopy)(destination, source, n);
}
#endif
