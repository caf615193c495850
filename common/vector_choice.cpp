// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each; the answer itself is compiled once.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vector_choice.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "vector_choice.h"

HWY_BEFORE_NAMESPACE();
namespace ks_vector_choice {
namespace HWY_NAMESPACE {

bool TargetHasVectors() {
    return HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128;
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_vector_choice
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_vector_choice {
HWY_EXPORT(TargetHasVectors);
}  // namespace ks_vector_choice

bool HighwayChoiceHasVectors() {
    using namespace ks_vector_choice;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(TargetHasVectors)();
}
#endif
