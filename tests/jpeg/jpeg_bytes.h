// Small helpers to take JPEG streams apart and put altered ones together in
// the tests: find a segment by marker, replace or insert segments.
#ifndef KS_TESTS_JPEG_BYTES_H
#define KS_TESTS_JPEG_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace jpgtest {
using Bytes = std::vector<uint8_t>;

// Offset of the first marker FF <code> (a segment start) at or after from,
// walking segment by segment from SOI; npos when absent.
inline size_t findSegment(const Bytes& j, uint8_t code, size_t from = 2) {
    size_t p = 2;
    while (p + 4 <= j.size() && j[p] == 0xFF) {
        const uint8_t m = j[p + 1];
        if (m == code && p >= from) return p;
        if (m == 0xDA || m == 0xD9) break;
        p += 2 + ((j[p + 2] << 8) | j[p + 3]);
    }
    return std::string::npos;
}

inline size_t segmentEnd(const Bytes& j, size_t at) { return at + 2 + ((j[at + 2] << 8) | j[at + 3]); }

inline Bytes segment(uint8_t code, const Bytes& body) {
    Bytes s{0xFF, code, static_cast<uint8_t>((body.size() + 2) >> 8), static_cast<uint8_t>(body.size() + 2)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

inline Bytes replaced(const Bytes& j, size_t at, size_t end, const Bytes& with) {
    Bytes r(j.begin(), j.begin() + static_cast<long>(at));
    r.insert(r.end(), with.begin(), with.end());
    r.insert(r.end(), j.begin() + static_cast<long>(end), j.end());
    return r;
}
}  // namespace jpgtest

#endif
