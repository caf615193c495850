// CI's short run of a benchmark: the bench_smoke tests set KS_BENCH_SMOKE=1,
// and every case then runs once or a few times on a short batch, so that a
// benchmark that no longer runs fails in CI. Its figures are not judged.
#ifndef KS_BENCH_SMOKE_RUN_H
#define KS_BENCH_SMOKE_RUN_H

#include <cstdlib>
#include <cstring>

inline bool SmokeRun() {
    const char* v = std::getenv("KS_BENCH_SMOKE");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

// `smoke` in CI's short run, `full` when measuring.
template <typename T>
T SmokeOr(T smoke, T full) {
    return SmokeRun() ? smoke : full;
}

#endif
