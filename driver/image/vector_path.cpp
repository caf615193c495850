// Run-time choice of the AVX2 stage kernels.
#include "image/vector_path.h"

#include <atomic>

namespace {

std::atomic<bool> g_forcePortable{false};

bool ProcessorHasAvx2() {
#if KS_IMAGE_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool ImageVectorPathEnabled() {
    return ProcessorHasAvx2() && !g_forcePortable.load(std::memory_order_relaxed);
}

void ForceImagePortablePath(bool force) {
    g_forcePortable.store(force, std::memory_order_relaxed);
}
