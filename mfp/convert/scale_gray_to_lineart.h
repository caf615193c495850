// The read path's conversion of one chunk of device lines into the caller's
// format: bilinear scaling by the conversion rates, then, for 1-bit
// targets, lineart, halftone or error diffusion.
#ifndef KSMFP_SCALE_GRAY_TO_LINEART_H
#define KSMFP_SCALE_GRAY_TO_LINEART_H

#include <cstdint>

#include "ks_base_types.h"

// Source formats ("S"): 0 one bit, 1 8-bit grey, 2 24-bit colour.
// Target formats ("T"): 0 lineart, 1 grey, 2 colour, 3 halftone, 4 error diffusion.
struct SCALE_GRAYTOLINEART_PARAMETER {
    std::uint32_t S_dwPixelNum;   // source pixels per line
    std::uint32_t S_dwLineNum;    // source lines of the page
    std::uint16_t S_wImageMode;
    std::uint8_t* S_pbyBuffer;
    std::uint32_t S_dwBufferSize;   // offset of line S_iBaseLine; the bytes before hold the lines before it
    std::uint32_t S_dwBufferBytes;  // new bytes from that offset on
    std::int32_t S_iBaseLine;       // page line of the first new line
    std::uint32_t T_dwPixelNum;
    std::uint32_t T_dwLineNum;
    std::uint16_t T_wImageMode;
    std::uint8_t* T_pbyBuffer;
    std::uint32_t T_dwBufferSize;
    std::uint32_t T_dwBufferBytes;  // write position
    std::int32_t T_iBaseLine;       // page line of the next target line
    std::int64_t lYRate;            // source lines per target line, 1/256 units
    std::int64_t lXRate;            // source pixels per target pixel, 1/256 units
};

namespace ksmfp {
// The byte error the conversion reports for a request it cannot serve.
constexpr std::uint32_t kConversionRejected = 123;
}  // namespace ksmfp

// Produces only whole target lines that fit into the free part of the
// target buffer (none when not even one fits). `exhausted` is set when the
// next target line needs source lines that have not arrived yet. FALSE with
// `error` set for formats, rates or line positions it cannot serve.
BOOL ScaleGrayToLineartCopy(const SCALE_GRAYTOLINEART_PARAMETER* p, std::uint32_t* bytes, bool* exhausted,
                            std::uint32_t* error);

#endif
