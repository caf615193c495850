// Big-endian field access for the device's data blocks.
#ifndef KS_SIM_BE_BYTES_H
#define KS_SIM_BE_BYTES_H

#include <cstddef>
#include <cstdint>

namespace emu::zod {

inline uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
// Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more would run
// into the sign bit.
inline uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void putBe16(uint8_t* p, uint16_t v) {
    // The casts keep the low eight bits, so 300 (0x012C) is stored as 01 2C.
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void putBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace emu::zod

#endif
