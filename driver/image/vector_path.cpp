// Run-time choice of the vector stage kernels.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each; the choice itself is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector_path.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector_path.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {

// Highway's one-lane forms are slower than the portable loops, which are
// written for the compiler to unroll and pair lines: those then run.
bool TargetHasVectors() {
    return HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128;
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <atomic>

namespace ks_image {
HWY_EXPORT(TargetHasVectors);
}  // namespace ks_image

namespace {
std::atomic<bool> g_forcePortable{false};
}  // namespace

bool ImageVectorKernelsEnabled() {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return !g_forcePortable.load(std::memory_order_relaxed) && HWY_DYNAMIC_DISPATCH(TargetHasVectors)();
}

void ForceImagePortablePath(bool force) {
    g_forcePortable.store(force, std::memory_order_relaxed);
}
#endif
