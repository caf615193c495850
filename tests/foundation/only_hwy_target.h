// Restricts Highway's run-time choice to one instruction set for its
// lifetime, so that a test runs a kernel on each target the build compiled
// and the processor has.
#ifndef KS_TEST_ONLY_HWY_TARGET_H
#define KS_TEST_ONLY_HWY_TARGET_H

#include <hwy/targets.h>

#include <cstdint>

class OnlyTarget {
public:
    explicit OnlyTarget(int64_t target) { hwy::SetSupportedTargetsForTest(target); }
    ~OnlyTarget() { hwy::SetSupportedTargetsForTest(0); }
    OnlyTarget(const OnlyTarget&) = delete;
    OnlyTarget& operator=(const OnlyTarget&) = delete;
};

#endif
