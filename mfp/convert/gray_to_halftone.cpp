/*
 * Compares grey pixels with a repeating threshold pattern and sets a bit where the pixel is
 * darker. The bits collect in a static work area and overwrite the caller's buffer after the last
 * grey line has been read.
 */
#include "convert/gray_to_halftone.h"

#include "convert/packed_line_work_area.h"
#include "halftone_table.h"
#include "interface/exported_data.h"

namespace {

PackedLineWorkArea s_Buf;

}  // namespace

void GrayToHalftone(std::uint8_t* lines, std::uint32_t bytesPerLine, std::int32_t firstLine, std::uint32_t pixels,
                    std::uint32_t lineCount) {
    if (!lines) {
        s_Buf.release();
        return;
    }
    if (pixels == 0 || lineCount == 0) return;
    s_Buf.prepare(pixels, lineCount);
    const std::uint8_t* pattern = gHalftoneTbl + (gHalftoneIndex & 15u) * KS_HALFTONE_PATTERN_BYTES;
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        const std::uint8_t* grey = lines + std::uint64_t(i) * pixels;
        const std::uint8_t* row = pattern + (static_cast<std::uint32_t>(firstLine + std::int32_t(i)) % 8u) * 8u;
        s_Buf.clearLine(i);
        for (std::uint32_t j = 0; j < pixels; ++j)
            if (grey[j] < row[j % 8]) s_Buf.setBit(i, j);
    }
    s_Buf.copyOut(lines, lineCount, bytesPerLine);
}
