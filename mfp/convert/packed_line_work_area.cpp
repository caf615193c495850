/*
 * Holds packed 1-bit lines and the tables that place pixels in them. prepare() has to come before
 * the line operations, because it sizes the storage and fills the tables.
 */
#include "convert/packed_line_work_area.h"

#include <algorithm>
#include <cstring>

bool PackedLineWorkArea::prepare(std::uint32_t pixels, std::uint32_t lines) {
    bool remade = pixels != m_pixels;
    if (remade) {
        m_pixels = pixels;
        s_Tbli.resize(pixels);
        s_Tblr.resize(pixels);
        for (std::uint32_t j = 0; j < pixels; ++j) {
            s_Tbli[j] = j / 8;
            s_Tblr[j] = static_cast<std::uint8_t>(0x80u >> (j % 8));
        }
        m_lines.clear();
    }
    std::uint64_t need = std::uint64_t(lines) * packedBytes();
    // Grows but does not shrink, so calls with fewer lines reuse the storage.
    if (m_lines.size() < need) m_lines.resize(need);
    return remade;
}

void PackedLineWorkArea::release() {
    m_pixels = 0;
    std::vector<std::uint8_t>().swap(m_lines);
    std::vector<std::uint32_t>().swap(s_Tbli);
    std::vector<std::uint8_t>().swap(s_Tblr);
}

void PackedLineWorkArea::clearLine(std::uint32_t i) { std::memset(line(i), 0, packedBytes()); }

void PackedLineWorkArea::copyOut(std::uint8_t* dst, std::uint32_t lines, std::uint32_t bytesPerLine) {
    // The smaller size stays inside both lines: 12 pixels pack into 2 bytes, but with bytesPerLine
    // 1 just the first is copied.
    std::uint32_t n = std::min(bytesPerLine, packedBytes());
    for (std::uint32_t i = 0; i < lines; ++i) std::memmove(dst + std::uint64_t(i) * bytesPerLine, line(i), n);
}
