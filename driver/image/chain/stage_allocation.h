// Allocation helpers for stage state: sizes are checked in 64 bits before
// anything is allocated, and exhaustion is a null result, never an exception.
#ifndef KS_STAGE_ALLOCATION_H
#define KS_STAGE_ALLOCATION_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

// Upper bound for one stage allocation; a block of image lines never comes
// near it, so a larger request is a parameter fault, not a real need.
constexpr uint64_t kStageMaxAllocation = 0xFFFFFFFFull - 64;

// count elements of T, zero-filled; null when the size is out of range or
// memory is exhausted.
template <class T>
std::unique_ptr<T[]> AllocateStageArray(uint64_t count) {
    if (count == 0) {
        count = 1;
    }
    if (count > kStageMaxAllocation / sizeof(T)) {
        return nullptr;
    }
    std::unique_ptr<T[]> p(new (std::nothrow) T[static_cast<size_t>(count)]());
    return p;
}

// Creates a stage's private state; null when memory is exhausted.
template <class T>
T* NewStageState() {
    return new (std::nothrow) T();
}

#endif
