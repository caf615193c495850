/*
 * Maps channel-sequence codes to byte places and rewrites lines from one layout to another.
 * Callers pick the output bytes with outputBytesFor, fill both layouts with lookUpLayout and pass
 * them to convertLine or fillCanvasLine. Those two do not check the layouts, so a refused lookup
 * has to stop the work before them.
 */
#include "pixel_layout.h"

#include <cstring>

#include "../runtime/channel_sequence.h"

long outputBytesFor(long outSeq, long inBytes) {
    switch (outSeq) {
    case 0: return inBytes;
    case 1:
    case 3: return 3;
    default: return 4;
    }
}

bool lookUpLayout(long bytes, long seq, PixelLayout* out) {
    out->bytes = bytes;
    out->seq = seq;
    const int channels = bytes == 1 ? 1 : static_cast<int>(bytes == 4 ? 4 : 3);
    return jpgGetRGBChannelSequence(channels, static_cast<uint32_t>(seq), out->places) == 1;
}

// Places are compared, not codes, so two codes with the same byte order count as equal.
bool sameLayout(const PixelLayout& a, const PixelLayout& b) {
    if (a.bytes != b.bytes) return false;
    if (a.bytes == 1) return true;
    return a.places[0] == b.places[0] && a.places[1] == b.places[1] && a.places[2] == b.places[2] &&
           (a.bytes == 3 || a.places[3] == b.places[3]);
}

void convertLine(const uint8_t* src, const PixelLayout& in, uint8_t* dst, const PixelLayout& out, long width) {
    if (sameLayout(in, out)) {
        // A plain copy also carries the fourth byte of 32-bit pixels over unchanged.
        std::memcpy(dst, src, static_cast<size_t>(width * in.bytes));
        return;
    }
    if (in.bytes == 1) {  // grey into colour: the sample in every channel
        for (long x = 0; x < width; ++x) {
            uint8_t* d = dst + x * out.bytes;
            d[out.places[0]] = d[out.places[1]] = d[out.places[2]] = src[x];
            if (out.bytes == 4) d[out.places[3]] = 0;
        }
        return;
    }
    for (long x = 0; x < width; ++x) {
        const uint8_t* s = src + x * in.bytes;
        uint8_t* d = dst + x * out.bytes;
        if (out.bytes == 1) {
            // Colour to grey takes the green sample alone, without weighting.
            d[0] = s[in.places[1]];
            continue;
        }
        const uint8_t r = s[in.places[0]], g = s[in.places[1]], b = s[in.places[2]];
        d[out.places[0]] = r;
        d[out.places[1]] = g;
        d[out.places[2]] = b;
        if (out.bytes == 4) d[out.places[3]] = 0;
    }
}

void fillCanvasLine(uint8_t* dst, const PixelLayout& out, long width, const long pad[3]) {
    if (out.bytes == 1) {
        // The pad colour is weighted into one grey value: 200, 100, 50 gives 124.2, and adding 0.5
        // before the cut yields 124.
        const int grey = static_cast<int>(0.299 * pad[0] + 0.587 * pad[1] + 0.114 * pad[2] + 0.5);
        std::memset(dst, grey, static_cast<size_t>(width));
        return;
    }
    for (long x = 0; x < width; ++x) {
        uint8_t* d = dst + x * out.bytes;
        d[out.places[0]] = static_cast<uint8_t>(pad[0]);
        d[out.places[1]] = static_cast<uint8_t>(pad[1]);
        d[out.places[2]] = static_cast<uint8_t>(pad[2]);
        if (out.bytes == 4) d[out.places[3]] = 0;
    }
}
