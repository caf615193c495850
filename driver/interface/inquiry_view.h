// Bounded reading of stored inquiry data: every byte, number and text is
// taken only from the bytes the device actually sent; anything beyond reads
// as 0 or as an empty text.
#ifndef KS_INQUIRY_VIEW_H
#define KS_INQUIRY_VIEW_H

#include <cstddef>
#include <cstdint>

class InquiryView {
public:
    InquiryView(const uint8_t* data, uint32_t length) : m_data(data), m_length(length) {}

    uint32_t Length() const { return m_length; }
    uint8_t Byte(uint32_t offset) const { return offset < m_length ? m_data[offset] : 0; }
    bool Bit(uint32_t offset, unsigned bit) const { return (Byte(offset) >> bit) & 1; }
    uint16_t Word(uint32_t offset) const { return uint16_t((Byte(offset) << 8) | Byte(offset + 1)); }
    uint32_t Be24(uint32_t offset) const
    {
        return (uint32_t(Byte(offset)) << 16) | (uint32_t(Byte(offset + 1)) << 8) | Byte(offset + 2);
    }
    // Length of the text at `offset`, up to its terminator or the end of the
    // data; 0 when the offset lies outside the data.
    size_t TextLength(uint32_t offset) const
    {
        size_t n = 0;
        while (offset + n < m_length && m_data[offset + n] != '\0')
            ++n;
        return n;
    }
    const char* TextAt(uint32_t offset) const
    {
        return offset < m_length ? reinterpret_cast<const char*>(m_data + offset) : "";
    }

private:
    const uint8_t* m_data;
    uint32_t m_length;
};

#endif
