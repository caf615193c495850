// A hand-built byte image of a packed record: values placed little-endian
// at given offsets, to compare with what the compiler lays out.
#ifndef KS_TEST_BYTE_IMAGE_H
#define KS_TEST_BYTE_IMAGE_H

#include <cstdint>
#include <cstring>
#include <vector>

class ByteImage {
public:
    explicit ByteImage(size_t size) : m_bytes(size, 0) {}

    ByteImage& Put(size_t offset, uint64_t value, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            m_bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
        return *this;
    }
    ByteImage& Text(size_t offset, const char* text)
    {
        std::memcpy(&m_bytes.at(offset), text, std::strlen(text));
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

template <class T>
std::vector<uint8_t> BytesOf(const T& record)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

template <class T>
T RecordFrom(const ByteImage& image)
{
    T record;
    std::memcpy(static_cast<void*>(&record), image.Bytes().data(), sizeof(T));
    return record;
}

#endif
