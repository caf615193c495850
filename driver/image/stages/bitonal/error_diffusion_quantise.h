// The per-pixel decision of error diffusion, shared by the portable loop
// and the vector one.
#ifndef KS_ERROR_DIFFUSION_QUANTISE_H
#define KS_ERROR_DIFFUSION_QUANTISE_H

#include <cstdint>

// Edge sums above this switch the diffusion off for the pixel.
constexpr int kEdgeLimit = 70;

struct Decision {
    bool bWhite;
    int16_t nError;
};

// Black or white for v = error term + darkness, and the error passed on:
// v >= 256 black with error 0; 128..255 black with v - 255; 0..127 white
// with v; below 0 white with error 0. Written without branches, since on
// noisy pages every branch here would be a coin toss.
inline Decision Quantise(int v) {
    const bool black = v >= 128;
    const bool inRange = v >= 0 && v < 256;
    const int error = inRange ? v - (black ? 255 : 0) : 0;
    return {!black, static_cast<int16_t>(error)};
}

// The error term of a pixel that diffuses: the four neighbours' errors in
// Floyd-Steinberg weights, divided by 16 truncating toward zero.
inline int DiffusedError(int read0, int read1, int read2, int writtenBefore) {
    return (1 * read0 + 5 * read1 + 3 * read2 + 7 * writtenBefore) / 16;
}

#endif
