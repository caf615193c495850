// Where the parts of one JPEG strip lie, found by walking its marker
// segments (never by searching bytes, which can match inside a segment's
// payload).
#ifndef KS_JPEG_STRIP_LAYOUT_H
#define KS_JPEG_STRIP_LAYOUT_H

#include <cstddef>
#include <cstdint>

struct StripLayout {
    size_t sosPos = 0;        // offset of the SOS marker
    size_t dataStart = 0;     // first byte of the entropy-coded data
    size_t dataEnd = 0;       // one past its last byte (the EOI excluded)
    size_t heightPos = 0;     // offset of the SOF0 height field
    size_t driValuePos = 0;   // offset of the DRI value, 0 when none
    uint32_t driValue = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;
    uint8_t lumaSampling = 0;  // H<<4 | V of the first component
    uint64_t tablesHash = 0;  // tables, frame layout (height excluded) and scan header
};

// Walks a strip that begins with SOI up to its SOS segment. The SOS marker
// must begin within maxSosOffset bytes, a baseline SOF0 must come before it
// and every segment must lie within the data. False otherwise.
bool parseStripLayout(const uint8_t* data, size_t size, size_t maxSosOffset, StripLayout* out);

// Offset of the frame-header height field for an SOF0 segment at pos.
constexpr size_t kSofHeightOffset = 5;

#endif
