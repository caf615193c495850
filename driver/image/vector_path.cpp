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
std::atomic<bool> g_withoutAvx2{false};

// Asked of Highway, so that a test that restricts its choice to SSE4 also
// keeps the AVX2-only kernels out. Its AVX2 asks for AVX2 and the extensions
// that come with it; lower bits are the better x86 instruction sets.
bool ProcessorHasAvx2() {
#if KS_IMAGE_AVX2
    return (hwy::SupportedTargets() & (HWY_AVX2 | (HWY_AVX2 - 1))) != 0;
#else
    return false;
#endif
}

}  // namespace

bool ImageVectorPathEnabled() {
    return ProcessorHasAvx2() && !g_forcePortable.load(std::memory_order_relaxed) &&
           !g_withoutAvx2.load(std::memory_order_relaxed);
}

bool ImageVectorKernelsEnabled() {
    return !g_forcePortable.load(std::memory_order_relaxed) && HWY_DYNAMIC_DISPATCH(ks_image::TargetHasVectors)();
}

void ForceImagePortablePath(bool force) {
    g_forcePortable.store(force, std::memory_order_relaxed);
}

void ForceImageWithoutAvx2Kernels(bool force) {
    g_withoutAvx2.store(force, std::memory_order_relaxed);
}
#endif
