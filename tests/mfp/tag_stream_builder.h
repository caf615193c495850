// Builds tag streams (and other little-endian byte blocks) for tests.
#ifndef KSMFP_TEST_TAG_STREAM_BUILDER_H
#define KSMFP_TEST_TAG_STREAM_BUILDER_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace ksmfp::test {

// Writes the low byte first and drops what doesn't fit: 300 in 2 bytes is 0x2C 0x01. The builder
// below uses it for its 12-byte record headers and for element values.
inline void appendLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class TagStreamBuilder {
public:
    // The header is tag, data size, type; the data follows without padding, so later records may
    // start at odd offsets. The size is taken from the data, and a test wanting a wrong one
    // patches a copy of the bytes.
    TagStreamBuilder& raw(std::uint32_t tag, std::uint32_t type, const std::vector<std::uint8_t>& data) {
        appendLE(bytes_, tag, 4);
        appendLE(bytes_, data.size(), 4);
        appendLE(bytes_, type, 4);
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // Elements of `width` bytes under a type code.
    TagStreamBuilder& values(std::uint32_t tag, std::uint32_t type, int width, std::initializer_list<std::uint64_t> v) {
        std::vector<std::uint8_t> data;
        for (std::uint64_t x : v) appendLE(data, x, width);
        return raw(tag, type, data);
    }
    // Cuts or zero-fills to the given size; a text that fills it has no terminator.
    TagStreamBuilder& text(std::uint32_t tag, const std::string& s, std::size_t size) {
        std::vector<std::uint8_t> data(size, 0);
        std::memcpy(data.data(), s.data(), std::min(size, s.size()));
        return raw(tag, 1, data);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ksmfp::test

#endif
