/*
 * Rearranges scan bytes without changing their values: one routine deals blocks out to two sides,
 * one closes the gaps between lines, and three thin wrappers choose sample width and direction for
 * the shared template repackPlanes. None of them checks its buffers, so callers must provide the
 * room. A trailing piece too short for a full pair or line is left out or left as it was.
 */
#include "device/line_helpers.h"

#include <cstring>
#include <vector>

#include "os/debug.h"

namespace ksmfp {

std::uint64_t PackInterlace(const std::uint8_t* source, std::uint8_t* front, std::uint8_t* rear, std::uint64_t size,
                            std::uint64_t bytesPerBlock) {
    KSMFP_LOG("dwBytesPerBlock=%d,qwSize=%d,pFront=%d,pRear=%d", static_cast<int>(bytesPerBlock),
              static_cast<int>(size), static_cast<int>(reinterpret_cast<std::uintptr_t>(front)),
              static_cast<int>(reinterpret_cast<std::uintptr_t>(rear)));
    if (bytesPerBlock == 0) return 0;
    // With size 10 and blocks of 2 this gives 2 pairs: each side gets 4 bytes, and the last 2 are
    // ignored.
    std::uint64_t pairs = size / (2 * bytesPerBlock);
    for (std::uint64_t i = 0; i < pairs; ++i) {
        std::memcpy(front + i * bytesPerBlock, source + 2 * i * bytesPerBlock, bytesPerBlock);
        std::memcpy(rear + i * bytesPerBlock, source + (2 * i + 1) * bytesPerBlock, bytesPerBlock);
    }
    return pairs * bytesPerBlock;
}

void DiscardRightPixel(const std::uint8_t* source, std::uint8_t* target, std::uint64_t lines,
                       std::uint64_t sourceStep, std::uint64_t length) {
    for (std::uint64_t i = 0; i < lines; ++i) std::memcpy(target + i * length, source + i * sourceStep, length);
}

namespace {

// Per line, between three planes of `pixels` samples and `pixels`
// interleaved red, green, blue samples; only whole lines are repacked.
template <typename T>
void repackPlanes(T* buffer, std::uint64_t samples, std::uint64_t pixels, bool toInterleaved) {
    if (pixels == 0) return;
    const std::uint64_t perLine = 3 * pixels;
    // The shuffle reads from a copy, since writing in place would overwrite samples not yet moved.
    std::vector<T> copy(buffer, buffer + samples);
    for (std::uint64_t line = 0; line < samples / perLine; ++line) {
        const T* in = copy.data() + line * perLine;
        T* out = buffer + line * perLine;
        for (std::uint64_t i = 0; i < pixels; ++i)
            for (std::uint64_t c = 0; c < 3; ++c) {
                // With 4 pixels, blue of pixel 1 sits at planar 9 and interleaved 5.
                const std::uint64_t planar = c * pixels + i, interleaved = 3 * i + c;
                if (toInterleaved)
                    out[interleaved] = in[planar];
                else
                    out[planar] = in[interleaved];
            }
    }
}

}  // namespace

void PackBYTE(std::uint8_t* buffer, std::uint64_t size, std::uint64_t pixels) { repackPlanes(buffer, size, pixels, true); }

void PackWORD(std::uint16_t* buffer, std::uint64_t size, std::uint64_t pixels) {
    // Bytes to samples, as repackPlanes counts in elements.
    repackPlanes(buffer, size / 2, pixels, true);
}

void UnpackWORD(std::uint16_t* buffer, std::uint64_t size, std::uint64_t pixels) {
    repackPlanes(buffer, size / 2, pixels, false);
}

}  // namespace ksmfp
