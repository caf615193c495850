// Line helpers of the read path: splitting interlaced duplex data into its
// two sides, cutting lines to the caller's width, and turning line-planar
// colour into interleaved colour and back.
#ifndef KSMFP_LINE_HELPERS_H
#define KSMFP_LINE_HELPERS_H

#include <cstdint>

namespace ksmfp {

// Block after block: the first to `front`, the next to `rear`; only whole
// pairs of blocks are copied. Returns the bytes written to each side.
std::uint64_t PackInterlace(const std::uint8_t* source, std::uint8_t* front, std::uint8_t* rear, std::uint64_t size,
                            std::uint64_t bytesPerBlock);
// `lines` lines of `length` bytes, taken every `sourceStep` bytes.
void DiscardRightPixel(const std::uint8_t* source, std::uint8_t* target, std::uint64_t lines,
                       std::uint64_t sourceStep, std::uint64_t length);
// In place: per line the red, green and blue planes of `pixels` bytes each
// become interleaved pixels. Only whole lines are repacked.
void PackBYTE(std::uint8_t* buffer, std::uint64_t size, std::uint64_t pixels);
// The same for 16-bit samples (`size` in bytes).
void PackWORD(std::uint16_t* buffer, std::uint64_t size, std::uint64_t pixels);
// The reverse of PackWORD: interleaved pixels become per line the red,
// green and blue planes.
void UnpackWORD(std::uint16_t* buffer, std::uint64_t size, std::uint64_t pixels);

}  // namespace ksmfp

#endif
