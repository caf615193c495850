// Run-time choice of the codec's vector kernels.
#include "codec/codec_vector_path.h"

#include <atomic>

#include "vector_choice.h"

namespace {
std::atomic<bool> g_forcePortable{false};
}  // namespace

bool JpegVectorKernelsEnabled() {
    return !g_forcePortable.load(std::memory_order_relaxed) && HighwayChoiceHasVectors();
}

void ForceJpegPortablePath(bool force) {
    g_forcePortable.store(force, std::memory_order_relaxed);
}
