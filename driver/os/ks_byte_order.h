// Byte order between the device (big-endian fields) and the little-endian
// host. The same functions turn host values into device order before they
// are sent. The pointer forms work on unaligned data.
#ifndef KS_OS_KS_BYTE_ORDER_H
#define KS_OS_KS_BYTE_ORDER_H

#include <cstdint>
#include <cstring>

inline uint32_t DeviceToHostDWORD(uint32_t value)
{
    return __builtin_bswap32(value);
}

inline uint16_t DeviceToHostWORD(uint16_t value)
{
    return __builtin_bswap16(value);
}

inline void DeviceToHostDWORDPtr(void* value)
{
    uint32_t v;
    std::memcpy(&v, value, sizeof(v));
    v = __builtin_bswap32(v);
    std::memcpy(value, &v, sizeof(v));
}

inline void DeviceToHostWORDPtr(void* value)
{
    uint16_t v;
    std::memcpy(&v, value, sizeof(v));
    v = __builtin_bswap16(v);
    std::memcpy(value, &v, sizeof(v));
}

inline void DeviceToHostQWORDPtr(void* value)
{
    uint64_t v;
    std::memcpy(&v, value, sizeof(v));
    v = __builtin_bswap64(v);
    std::memcpy(value, &v, sizeof(v));
}

#endif
