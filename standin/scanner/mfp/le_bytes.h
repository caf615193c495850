// Little-endian field access: every packet, status block and record of the
// packet protocol is little-endian.
#ifndef KS_EMU_MFP_LE_BYTES_H
#define KS_EMU_MFP_LE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu::mfp {

// Reads width bytes, at most 8; the hex bytes 34 12 give 0x1234. The cast to 64 bits comes before
// the shift, because a promoted int could not be shifted by 32 or more.
inline uint64_t getLe(const uint8_t* p, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}
inline uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(getLe(p, 2)); }
inline uint32_t getLe32(const uint8_t* p) { return static_cast<uint32_t>(getLe(p, 4)); }
inline uint64_t getLe64(const uint8_t* p) { return getLe(p, 8); }

// Writes the low width bytes of v and drops the higher ones, so 0x12345 in two bytes becomes 45
// 23.
inline void putLe(uint8_t* p, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void appendLe(std::vector<uint8_t>& out, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace emu::mfp

#endif
