// Planning a byte gather as 16-byte shuffles.
#include "image/stages/packing/shuffle_plan.h"

#include <algorithm>

#include "image/chain/stage_allocation.h"

namespace {

constexpr uint64_t kGroup = 16;

}  // namespace

// Windows for one group, written when starts/masks are given: each window
// begins at the lowest entry not yet covered (moved back so that it ends
// inside the line) and covers every entry within its 16 bytes. Returns the
// number of windows needed.
unsigned ShufflePlan::PlanGroup(const DWORD* entries, uint64_t rawBytes, uint32_t* starts, BYTE* masks) const {
    bool covered[kGroup] = {};
    unsigned windows = 0;
    for (;;) {
        uint64_t lowest = UINT64_MAX;
        for (uint64_t k = 0; k < kGroup; ++k) {
            if (!covered[k]) {
                lowest = std::min<uint64_t>(lowest, entries[k]);
            }
        }
        if (lowest == UINT64_MAX || windows == kMaxWindows) {
            return lowest == UINT64_MAX ? windows : kMaxWindows + 1;
        }
        const uint64_t start = std::min(lowest, rawBytes - kGroup);
        for (uint64_t k = 0; k < kGroup; ++k) {
            const bool inside = !covered[k] && entries[k] >= start && entries[k] < start + kGroup;
            if (masks != nullptr) {
                masks[windows * kGroup + k] = inside ? static_cast<BYTE>(entries[k] - start) : kNoByte;
            }
            covered[k] = covered[k] || inside;
        }
        if (starts != nullptr) {
            starts[windows] = static_cast<uint32_t>(start);
        }
        ++windows;
    }
}

bool ShufflePlan::Build(const DWORD* map, uint64_t count, uint64_t rawBytes) {
    m_groups = 0;
    if (rawBytes < kGroup || rawBytes > UINT32_MAX) {
        return false;
    }
    const uint64_t groups = count / kGroup;
    unsigned windows = 1;
    for (uint64_t g = 0; g < groups; ++g) {
        windows = std::max(windows, PlanGroup(map + g * kGroup, rawBytes, nullptr, nullptr));
        if (windows > kMaxWindows) {
            return false;
        }
    }
    m_starts = AllocateStageArray<uint32_t>(groups * windows);
    m_masks = AllocateStageArray<BYTE>(groups * windows * kGroup);
    if (m_starts == nullptr || m_masks == nullptr) {
        return false;
    }
    // Windows a group does not need read the line's start and yield nothing.
    std::fill(m_masks.get(), m_masks.get() + groups * windows * kGroup, kNoByte);
    for (uint64_t g = 0; g < groups; ++g) {
        PlanGroup(map + g * kGroup, rawBytes, m_starts.get() + g * windows, m_masks.get() + g * windows * kGroup);
    }
    m_groups = groups;
    m_windows = windows;
    return true;
}
