// The work area of a 1-bit conversion that keeps state from call to call of
// one scan: the packed output lines and, per input pixel, the output byte and
// bit it lands in. It remembers the line width it was made for and is made
// again when a call brings another width, so that a scan never writes with
// the tables of an earlier, narrower one.
#ifndef KSMFP_PACKED_LINE_WORK_AREA_H
#define KSMFP_PACKED_LINE_WORK_AREA_H

#include <cstdint>
#include <vector>

class PackedLineWorkArea {
public:
    // True when the area was (re)made for this width, so that state kept
    // alongside it has to start over.
    bool prepare(std::uint32_t pixels, std::uint32_t lines);
    void release();
    bool exists() const { return m_pixels != 0; }

    // A packed line holds every pixel, the last partial byte included.
    std::uint32_t packedBytes() const { return (m_pixels + 7) / 8; }
    std::uint8_t* line(std::uint32_t i) { return m_lines.data() + std::uint64_t(i) * packedBytes(); }
    void clearLine(std::uint32_t i);
    void setBit(std::uint32_t i, std::uint32_t pixel) { line(i)[s_Tbli[pixel]] |= s_Tblr[pixel]; }
    // Copies `lines` packed lines of `bytesPerLine` bytes each to `dst`.
    void copyOut(std::uint8_t* dst, std::uint32_t lines, std::uint32_t bytesPerLine);

private:
    std::uint32_t m_pixels = 0;
    std::vector<std::uint8_t> m_lines;
    std::vector<std::uint32_t> s_Tbli;  // output byte of pixel j
    std::vector<std::uint8_t> s_Tblr;   // its bit mask, from the most significant bit
};

#endif
