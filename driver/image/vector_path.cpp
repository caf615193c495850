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

// Lower bits are the better x86 instruction sets.
bool TargetHasAvx2() {
#if HWY_ARCH_X86
    return HWY_TARGET <= HWY_AVX2;
#else
    return false;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <atomic>

namespace ks_image {
HWY_EXPORT(TargetHasVectors);
HWY_EXPORT(TargetHasAvx2);
}  // namespace ks_image

namespace {

std::atomic<bool> g_forcePortable{false};
std::atomic<bool> g_withoutAvx2{false};

// Highway's choice, so that a test that restricts it to SSE4 also keeps
// the AVX2-only kernels out. Its AVX2 asks for AVX2 and the extensions that
// come with it. The choice is made once (asking the processor on every
// line would cost more than some of the kernels).
bool ProcessorHasAvx2() {
#if KS_IMAGE_AVX2
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(TargetHasAvx2)();
#else
    return false;
#endif
}

}  // namespace

bool ImageVectorPathEnabled() {
    return !g_forcePortable.load(std::memory_order_relaxed) && !g_withoutAvx2.load(std::memory_order_relaxed) &&
           ProcessorHasAvx2();
}

bool ImageVectorKernelsEnabled() {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return !g_forcePortable.load(std::memory_order_relaxed) && HWY_DYNAMIC_DISPATCH(TargetHasVectors)();
}

void ForceImagePortablePath(bool force) {
    g_forcePortable.store(force, std::memory_order_relaxed);
}

void ForceImageWithoutAvx2Kernels(bool force) {
    g_withoutAvx2.store(force, std::memory_order_relaxed);
}
#endif
