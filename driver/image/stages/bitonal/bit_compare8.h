// Eight pixels compared with eight thresholds in one 64-bit word.
//
// For unsigned bytes t and v, t >= v holds when t's top bit is set and v's
// is not, or when the top bits agree and t's low seven bits are not below
// v's; the low-bit test is the top bit of (t | 0x80) - (v & 0x7F), which
// never borrows across bytes. The eight results are then gathered into one
// byte, the first pixel in the most significant bit.
#ifndef KS_BIT_COMPARE8_H
#define KS_BIT_COMPARE8_H

#include <cstdint>
#include <cstring>

#include "ks_base_types.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KS_BIT_COMPARE8_AVAILABLE 1
#else
#define KS_BIT_COMPARE8_AVAILABLE 0
#endif

constexpr uint64_t kByteHighBits = 0x8080808080808080ull;

inline uint64_t LoadEight(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint64_t BroadcastByte(BYTE b) {
    return 0x0101010101010101ull * b;
}

// Bit 7 - k of the result is set when byte k of `values` is at most byte k
// of `thresholds` (the pixel stays black).
inline BYTE BlackBits8(uint64_t values, uint64_t thresholds) {
    const uint64_t low = (thresholds | kByteHighBits) - (values & ~kByteHighBits);
    const uint64_t atLeast = ((thresholds & ~values) | (~(thresholds ^ values) & low)) & kByteHighBits;
    // Byte k's top bit lands on bit 63 - k of the product's top byte.
    return static_cast<BYTE>(((atLeast >> 7) * 0x8040201008040201ull) >> 56);
}

#if KS_BIT_COMPARE8_AVAILABLE
// Sixteen pixels at once on the vector unit (GCC and Clang vector
// extension): a lane-wise comparison gives 0xFF where the pixel stays black,
// and each half becomes one output byte by keeping bit 7 - k of lane k and
// summing the lanes with a multiplication (the bits never overlap).
typedef BYTE BitCompareVector __attribute__((vector_size(16)));

inline BitCompareVector LoadSixteen(const BYTE* p) {
    BitCompareVector v;
    std::memcpy(&v, p, 16);
    return v;
}

inline BitCompareVector LoadSixteenSame(BYTE b) {
    BYTE bytes[16];
    std::memset(bytes, b, 16);
    return LoadSixteen(bytes);
}

// Bit 7 - k of out[0] (and of out[1]) is set when lane k (lane 8 + k) of
// `values` is at most that of `thresholds`.
inline void BlackBits16(BitCompareVector values, BitCompareVector thresholds, BYTE* out) {
    const BitCompareVector black = (BitCompareVector)(values <= thresholds);
    uint64_t half[2];
    std::memcpy(half, &black, 16);
    constexpr uint64_t kLaneBits = 0x0102040810204080ull;  // lane k keeps 0x80 >> k
    constexpr uint64_t kSumLanes = 0x0101010101010101ull;
    out[0] = static_cast<BYTE>(((half[0] & kLaneBits) * kSumLanes) >> 56);
    out[1] = static_cast<BYTE>(((half[1] & kLaneBits) * kSumLanes) >> 56);
}
#endif

#endif
