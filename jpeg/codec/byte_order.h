// Stream word writers and readers. The "_LittleEndian" names follow the host
// they are chosen on; all of them move the most significant byte first, as
// JPEG segments and big-endian TIFF want. The "_BigEndian" readers serve
// little-endian ("II") Exif data.
#ifndef KS_JPEG_BYTE_ORDER_H
#define KS_JPEG_BYTE_ORDER_H

#include <cstdint>

inline void jpgPutWord_LittleEndian(uint32_t value, uint8_t* buffer, uint32_t* pos) {
    buffer[(*pos)++] = static_cast<uint8_t>(value >> 8);
    buffer[(*pos)++] = static_cast<uint8_t>(value);
}
inline void jpgPutDWord_LittleEndian(uint32_t value, uint8_t* buffer, uint32_t* pos) {
    jpgPutWord_LittleEndian(value >> 16, buffer, pos);
    jpgPutWord_LittleEndian(value & 0xFFFF, buffer, pos);
}
inline uint32_t jpgGetWord_LittleEndian(const uint8_t* data, uint64_t* pos) {
    uint32_t v = (static_cast<uint32_t>(data[*pos]) << 8) | data[*pos + 1];
    *pos += 2;
    return v;
}
inline uint32_t jpgGetDWord_LittleEndian(const uint8_t* data, uint64_t* pos) {
    uint32_t hi = jpgGetWord_LittleEndian(data, pos);
    return (hi << 16) | jpgGetWord_LittleEndian(data, pos);
}
inline uint32_t jpgGetWord_BigEndian(const uint8_t* data, uint64_t* pos) {
    uint32_t v = data[*pos] | (static_cast<uint32_t>(data[*pos + 1]) << 8);
    *pos += 2;
    return v;
}
inline uint32_t jpgGetDWord_BigEndian(const uint8_t* data, uint64_t* pos) {
    uint32_t lo = jpgGetWord_BigEndian(data, pos);
    return lo | (jpgGetWord_BigEndian(data, pos) << 16);
}

#endif
