// Grey to halftone black-and-white with the 8 x 8 threshold patterns; the
// pattern row follows the page line, so a page converted in several calls
// shows the same pattern as one converted at once.
#ifndef KSMFP_GRAY_TO_HALFTONE_H
#define KSMFP_GRAY_TO_HALFTONE_H

#include <cstdint>

// Converts `lineCount` grey lines of `pixels` bytes in place: the packed
// lines (`bytesPerLine` each) are written over the start of `lines`.
// lines == nullptr releases the work area.
void GrayToHalftone(std::uint8_t* lines, std::uint32_t bytesPerLine, std::int32_t firstLine, std::uint32_t pixels,
                    std::uint32_t lineCount);

#endif
