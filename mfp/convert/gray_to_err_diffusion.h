// Grey to error-diffused black-and-white. The errors of a page's last line
// in one call carry over to the first line of the next call, so a page can
// be converted chunk by chunk.
#ifndef KSMFP_GRAY_TO_ERR_DIFFUSION_H
#define KSMFP_GRAY_TO_ERR_DIFFUSION_H

#include <cstdint>

// Same arguments and in-place result as GrayToHalftone; lines == nullptr
// releases the work areas, after which the errors start at zero again.
void GrayToErrDiffusion(std::uint8_t* lines, std::uint32_t bytesPerLine, std::int32_t firstLine,
                        std::uint32_t pixels, std::uint32_t lineCount);

#endif
