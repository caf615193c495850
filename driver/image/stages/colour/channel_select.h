// Merging of three interleaved RGB lines: byte b of the result comes from
// the line of channel b % 3. Used by LineDifference, whose channels come
// from different input lines.
#ifndef KS_CHANNEL_SELECT_H
#define KS_CHANNEL_SELECT_H

#include <cstdint>
#include <cstring>

#include "ks_base_types.h"

namespace channel_select {

// Sixteen bytes as one vector (GCC and Clang vector extension, lowered to
// the target's own vector unit); loads and stores go through memcpy so no
// alignment is assumed.
typedef BYTE Vector16 __attribute__((vector_size(16)));

// Three vectors hold 48 bytes, a whole number of pixels.
constexpr unsigned kChunk = 48;

struct Masks {
    Vector16 channel[3][3];  // [channel][vector of the chunk]: 0xFF where byte % 3 == channel
};

inline Masks MakeMasks() {
    Masks m{};
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 3; ++v) {
            BYTE bytes[16];
            for (unsigned k = 0; k < 16; ++k) {
                bytes[k] = (v * 16 + k) % 3 == c ? 0xFF : 0x00;
            }
            std::memcpy(&m.channel[c][v], bytes, 16);
        }
    }
    return m;
}

inline Vector16 Load(const BYTE* p) {
    Vector16 v;
    std::memcpy(&v, p, 16);
    return v;
}

}  // namespace channel_select

inline void SelectChannels(const BYTE* red, const BYTE* green, const BYTE* blue, BYTE* __restrict out,
                           uint64_t bytes) {
    using namespace channel_select;
    if (red == green && green == blue) {
        std::memcpy(out, red, bytes);
        return;
    }
    static const Masks m = MakeMasks();
    uint64_t b = 0;
    for (; b + kChunk <= bytes; b += kChunk) {
        for (unsigned v = 0; v < 3; ++v) {
            const uint64_t at = b + 16 * v;
            const Vector16 merged = (Load(red + at) & m.channel[0][v]) | (Load(green + at) & m.channel[1][v]) |
                                    (Load(blue + at) & m.channel[2][v]);
            std::memcpy(out + at, &merged, 16);
        }
    }
    const BYTE* const source[3] = {red, green, blue};
    for (; b < bytes; ++b) {
        out[b] = source[b % 3][b];
    }
}

#endif
