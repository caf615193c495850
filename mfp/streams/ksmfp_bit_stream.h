// The device's capability block: a plain bit stream, bit n in byte n / 8 at
// position n % 8 from the least significant bit.
#ifndef KSMFP_BIT_STREAM_H
#define KSMFP_BIT_STREAM_H

#include <cstdint>
#include <vector>

class KSMFP_BitStream {
public:
    KSMFP_BitStream(const std::uint8_t* bytes, std::uint64_t size);
    // A bit beyond the block the device sent reads as clear.
    bool CheckBit(std::uint32_t n) const;
    std::uint64_t size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

#endif
