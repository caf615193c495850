// A byte gather, out[j] = raw[map[j]], planned as vector byte shuffles: every
// 16 output bytes take their bytes from a few 16-byte windows of the raw
// line, each window with a shuffle mask. Built once from a stage's map;
// the vector kernels run it, the portable loop finishes the bytes past the
// last whole 16.
#ifndef KS_SHUFFLE_PLAN_H
#define KS_SHUFFLE_PLAN_H

#include <cstdint>
#include <memory>

#include "ks_base_types.h"

class ShufflePlan {
public:
    // More windows than this per 16 bytes and the gather stays scalar.
    static constexpr unsigned kMaxWindows = 6;
    static constexpr BYTE kNoByte = 0x80;  // shuffle index that yields 0

    // Plans the first whole 16-byte groups of map[0, count), every entry
    // below rawBytes. False (and no plan) when a group needs too many
    // windows, the line is shorter than a window or memory is short.
    bool Build(const DWORD* map, uint64_t count, uint64_t rawBytes);

    uint64_t Groups() const { return m_groups; }
    unsigned Windows() const { return m_windows; }
    // [group][window]: window start in the raw line.
    const uint32_t* Starts() const { return m_starts.get(); }
    // [group][window][16]: index into the window, or kNoByte.
    const BYTE* Masks() const { return m_masks.get(); }

private:
    unsigned PlanGroup(const DWORD* entries, uint64_t rawBytes, uint32_t* starts, BYTE* masks) const;

    uint64_t m_groups = 0;
    unsigned m_windows = 0;
    std::unique_ptr<uint32_t[]> m_starts;
    std::unique_ptr<BYTE[]> m_masks;
};

#endif
