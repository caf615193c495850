// YCbCr -> RGB conversion of decoded lines into the caller's pixel layout,
// in place (backwards for 4-byte pixels, so no input is overwritten before
// it is read) or between buffers.
#include <cmath>
#include <cstring>

#include "../runtime/channel_sequence.h"
#include "../runtime/debug_log.h"
#include "decoder.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";

int32_t fixed12(double k) { return static_cast<int32_t>(std::trunc(4096.0 * k + 0.5)); }

// pMemoryA: Cb->G, Cb->B; pMemoryB: Cr->R, Cr->G; 384 entries each, indexed
// by the sample value + 64, the ends repeated on either side.
struct YccTables {
    int32_t cbG[384], cbB[384], crR[384], crG[384];
    YccTables() {
        const int32_t kCrR = fixed12(1.402), kCbG = fixed12(-0.34414);
        const int32_t kCrG = fixed12(-0.71414), kCbB = fixed12(1.772);
        for (int i = 0; i < 384; ++i) {
            int v = i - 64;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            crR[i] = kCrR * (v - 128);
            cbG[i] = kCbG * (v - 128);
            crG[i] = kCrG * (v - 128);
            cbB[i] = kCbB * (v - 128);
        }
    }
};

const YccTables& tables() {
    static const YccTables t;  // one-time, thread-safe initialisation
    return t;
}

inline uint8_t clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Converts one line of Y, Cb, Cr triples into the layout given by the
// places; the same arithmetic as the tables' definition, with the shifted
// red and blue contributions looked up once per sample.
template <int kOutBpp>
void convertLine(const YccTables& t, const uint8_t* s, uint8_t* d, int width, const int32_t* pl,
                 bool backwards) {
    const int p0 = pl[0], p1 = pl[1], p2 = pl[2];
    auto one = [&](int x) {
        const uint8_t* px = s + 3 * x;
        const int y = px[0], cb = px[1] + 64, cr = px[2] + 64;
        const int32_t r = y + (t.crR[cr] >> 12);
        const int32_t g = y + ((t.cbG[cb] + t.crG[cr]) >> 12);
        const int32_t b = y + (t.cbB[cb] >> 12);
        uint8_t* o = d + kOutBpp * x;
        o[p0] = clamp255(r);
        o[p1] = clamp255(g);
        o[p2] = clamp255(b);
    };
    if (backwards) {
        for (int x = width - 1; x >= 0; --x) one(x);
    } else {
        for (int x = 0; x < width; ++x) one(x);
    }
}

template <int kOutBpp>
void rearrangeLine(const uint8_t* s, uint8_t* d, int width, const int32_t* pl, bool backwards) {
    auto one = [&](int x) {
        const uint8_t r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
        uint8_t* o = d + kOutBpp * x;
        o[pl[0]] = r;
        o[pl[1]] = g;
        o[pl[2]] = b;
    };
    if (backwards) {
        for (int x = width - 1; x >= 0; --x) one(x);
    } else {
        for (int x = 0; x < width; ++x) one(x);
    }
}
}  // namespace

long jpgConvertYCbCrToRGB(uint32_t untransformed, const uint8_t* src, uint8_t* dst,
                          int precision, int components, int outBytesPerPixel,
                          uint32_t channelSeq, int width, int lines, int64_t srcBytesPerLine,
                          int64_t dstBytesPerLine) {
    if (!src || !dst) {
        JLOG(kSrc, 1, "Error (!pSrc || !pDst)!!MSGOut: %d\n", -2);
        return -2;
    }
    const int64_t lineBytes = srcBytesPerLine < dstBytesPerLine ? srcBytesPerLine : dstBytesPerLine;
    if (components == 1) {
        if (outBytesPerPixel != 1) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
            return -4;
        }
        if (src != dst)
            for (int y = 0; y < lines; ++y) std::memcpy(dst + y * dstBytesPerLine, src + y * srcBytesPerLine, lineBytes);
        return 1;
    }
    if (untransformed && outBytesPerPixel == 3 && channelSeq <= 1) {
        if (src != dst)
            for (int y = 0; y < lines; ++y) std::memcpy(dst + y * dstBytesPerLine, src + y * srcBytesPerLine, lineBytes);
        return 1;
    }
    if ((outBytesPerPixel != 3 && outBytesPerPixel != 4) || precision != 8) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
        return -4;
    }
    int32_t places[4];
    const long r = jpgGetRGBChannelSequence(outBytesPerPixel, channelSeq, places);
    if (r != 1) return r;
    const YccTables& t = tables();
    // Untransformed images hold R, G, B already: they are only rearranged.
    const bool rgbInput = untransformed != 0;
    // In place, 4-byte pixels are written from the end of the line (and the
    // last line first) so that no input is overwritten before it is read;
    // 3-byte pixels are read before they are written, going forwards.
    const bool backwards = src == dst && outBytesPerPixel == 4;
    for (int yy = 0; yy < lines; ++yy) {
        const int y = backwards ? lines - 1 - yy : yy;
        const uint8_t* s = src + y * srcBytesPerLine;
        uint8_t* d = dst + y * dstBytesPerLine;
        if (rgbInput) {
            if (outBytesPerPixel == 4) rearrangeLine<4>(s, d, width, places, backwards);
            else rearrangeLine<3>(s, d, width, places, false);
        } else if (outBytesPerPixel == 4) {
            convertLine<4>(t, s, d, width, places, backwards);
        } else {
            convertLine<3>(t, s, d, width, places, false);
        }
    }
    return 1;
}
