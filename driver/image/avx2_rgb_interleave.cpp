// The shuffle masks of the AVX2 kernels that interleave three planes of
// sixteen bytes (and take them apart again).
#include "image/avx2_rgb_interleave.h"

#if KS_IMAGE_AVX2

namespace {

constexpr BYTE kZeroLane = 0x80;  // a shuffle index that yields 0

// [plane][vector of 16 interleaved bytes]: which byte of the other side each
// lane takes, or kZeroLane.
struct ColourOrderMasks {
    BYTE toPixels[3][3][16];
    BYTE toPlanes[3][3][16];
};

ColourOrderMasks MakeMasks() {
    ColourOrderMasks m{};
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 3; ++v) {
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned o = 16 * v + i;  // interleaved byte
                m.toPixels[c][v][i] = o % 3 == c ? static_cast<BYTE>(o / 3) : kZeroLane;
                const unsigned from = 3 * i + c;  // interleaved byte of plane c's sample i
                m.toPlanes[c][v][i] = from / 16 == v ? static_cast<BYTE>(from % 16) : kZeroLane;
            }
        }
    }
    return m;
}

const ColourOrderMasks& Masks() {
    static const ColourOrderMasks m = MakeMasks();
    return m;
}

}  // namespace

const BYTE (&RgbInterleaveMaskBytes())[3][3][16] {
    return Masks().toPixels;
}

const BYTE (&RgbDeinterleaveMaskBytes())[3][3][16] {
    return Masks().toPlanes;
}

#endif
