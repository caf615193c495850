// Grey to black-and-white by a fixed threshold: dark pixels (below 128)
// become set bits, the leftmost pixel in the most significant bit.
#ifndef KSMFP_GRAY_TO_BW_H
#define KSMFP_GRAY_TO_BW_H

#include <cstdint>

// Only whole output bytes are stored: the last pixels % 8 pixels give none.
void GrayToBW(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pixels, std::uint32_t unused);

#endif
