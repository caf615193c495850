// Run-time choice of the vector stage kernels.
#include "image/vector/vector_path.h"

#include <atomic>

#include "vector_choice.h"

namespace {
std::atomic<bool> g_forcePortable{false};
}  // namespace

bool ImageVectorKernelsEnabled() {
    return !g_forcePortable.load(std::memory_order_relaxed) && HighwayChoiceHasVectors();
}

void ForceImagePortablePath(bool force) {
    g_forcePortable.store(force, std::memory_order_relaxed);
}
