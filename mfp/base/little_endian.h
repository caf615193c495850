// Reading and writing little-endian fields of the packet protocol and of the
// tag streams. Byte by byte, so that unaligned fields and any host order work.
#ifndef KSMFP_LITTLE_ENDIAN_H
#define KSMFP_LITTLE_ENDIAN_H

#include <cstddef>
#include <cstdint>

namespace ksmfp {

template <typename T>
inline T getLE(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return static_cast<T>(v);
}

template <typename T>
inline void putLE(std::uint8_t* p, T value) {
    std::uint64_t v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace ksmfp

#endif
