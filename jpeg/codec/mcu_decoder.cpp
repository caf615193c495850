// MCU decoding: Huffman decoding of each block (a 9-bit lookup for short
// codes, the canonical largest-code test for longer ones), dequantisation and
// inverse DCT, and placement with pixel replication so that every component
// covers the whole MCU. The reader looks at most 8 bytes ahead of a position
// that lies inside the data, which the segment's zero margin covers.
#include <cstring>

#include "../runtime/debug_log.h"
#include "codec_tables.h"
#include "decoder.h"
#include "decoder_vector_kernels.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";

inline uint64_t peek(const uint8_t* data, uint64_t bitPos) {
    uint64_t w;
    std::memcpy(&w, data + (bitPos >> 3), 8);
    return __builtin_bswap64(w) << (bitPos & 7);  // at least 56 valid bits on top
}

// The signed value of the s value bits v (1 <= s <= 15): v when its top
// bit is set, else v - (2^s - 1). Without a branch: the sign of a
// coefficient is as good as random, and a mispredicted branch costs more
// than the arithmetic.
inline int32_t extend(uint32_t v, int s) {
    const int32_t negative = static_cast<int32_t>((v >> (s - 1)) & 1u) - 1;  // 0 or -1
    return static_cast<int32_t>(v) + (negative & (1 - (1 << s)));
}

// Decodes one Huffman symbol from the top of w; returns its code length, or
// 0 when no code of the table matches.
inline int decodeSymbol(const JPGHUFFTABLE* t, uint64_t w, int* symbol) {
    const uint16_t f = t->fast[w >> 55];
    if (f) {
        *symbol = f & 0xFF;
        return f >> 8;
    }
    for (int l = 10; l <= 16; ++l) {
        const int32_t code = static_cast<int32_t>(w >> (64 - l));
        if (code <= t->maxCode[l]) {
            const int idx = t->valOffset[l] + code;
            if (idx < 0 || idx >= t->count) return 0;
            *symbol = t->huffval[idx];
            return l;
        }
    }
    return 0;
}

// Decodes the coefficients of one block; returns the non-zero mask, or sets
// *failed.
inline uint64_t decodeBlock(JPGECS* seg, uint64_t* bitPos, const JPGHUFFTABLE* dc,
                            const JPGHUFFTABLE* ac, int32_t* pred, int32_t* coef, bool* failed) {
    const uint8_t* data = seg->data;
    const uint64_t endBits = seg->size * 8;
    uint64_t pos = *bitPos;
    if (pos >= endBits) {
        JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -301);
        *failed = true;
        return 0;
    }
    uint64_t w = peek(data, pos);
    int s = 0;
    int len = decodeSymbol(dc, w, &s);
    if (len == 0 || s > 11) {  // no code, or a category no 8-bit image has
        JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -301);
        *failed = true;
        return 0;
    }
    int32_t diff = 0;
    if (s) diff = extend(static_cast<uint32_t>((w << len) >> (64 - s)), s);
    pos += static_cast<uint64_t>(len + s);
    // The predictor wraps instead of overflowing on crafted data.
    *pred = static_cast<int32_t>(static_cast<uint32_t>(*pred) + static_cast<uint32_t>(diff));
    coef[0] = *pred;
    uint64_t mask = coef[0] ? 1u : 0u;

    // The bits from pos on, `avail` of them valid on top: what peek(data,
    // pos) gives, kept in a register and read again only when fewer than 32
    // are left (a code and its value bits take at most 31).
    uint64_t buf = w << (len + s);
    int avail = 64 - static_cast<int>(*bitPos & 7) - len - s;  // *bitPos: where the block began
    for (int k = 1; k < 64;) {
        if (pos >= endBits) break;  // data ran out: keep what was read
        if (avail < 32) {
            buf = peek(data, pos);
            avail = 64 - static_cast<int>(pos & 7);
        }
        if ((buf >> 48) == 0xFFFF) {
            JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -301);
            *failed = true;
            *bitPos = pos;
            return mask;
        }
        int sym = 0;
        len = decodeSymbol(ac, buf, &sym);
        if (len == 0) {
            JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -301);
            *failed = true;
            *bitPos = pos;
            return mask;
        }
        if (sym == 0x00) {
            pos += static_cast<uint64_t>(len);
            break;
        }
        const int r = sym >> 4, size = sym & 15;
        int32_t v = 0;
        if (size) v = extend(static_cast<uint32_t>((buf << len) >> (64 - size)), size);
        const int used = len + size;
        pos += static_cast<uint64_t>(used);
        buf <<= used;
        avail -= used;
        if (sym == 0xF0) {
            k += 16;
            continue;
        }
        k += r;
        if (k < 64 && v) {
            const int n = pZz2Org[k];
            coef[n] = v;
            mask |= 1ull << n;
        }
        ++k;
    }
    *bitPos = pos;
    return mask;
}

// Spreads an 8x8 block over its hr x vr share of a planar MCU buffer.
inline void replicate(const uint8_t* blk, uint8_t* plane, int stride, int hr, int vr) {
    for (int y = 0; y < 8; ++y) {
        uint8_t* row = plane + y * vr * stride;
        if (hr == 2) {
            for (int x = 0; x < 8; ++x) row[2 * x] = row[2 * x + 1] = blk[y * 8 + x];
        } else {
            std::memcpy(row, blk + y * 8, 8);
        }
        if (vr == 2) {
            if (hr == 2) std::memcpy(row + stride, row, 16);
            else std::memcpy(row + stride, row, 8);
        }
    }
}

inline uint8_t clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The colour conversion of the decoder (12-bit coefficients, arithmetic
// shifts), written out so that it needs no table loads.
constexpr int32_t kCrR = 5743, kCbG = -1409, kCrG = -2924, kCbB = 7258;

inline void convert(int32_t Y, int32_t cb, int32_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
    cb -= 128;
    cr -= 128;
    *r = clamp255(Y + ((kCrR * cr) >> 12));
    *g = clamp255(Y + ((kCbG * cb + kCrG * cr) >> 12));
    *b = clamp255(Y + ((kCbB * cb) >> 12));
}

template <int kBpp>
void emitColour(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int stride, int w, int h,
                uint8_t* dest, int64_t bpl, const int32_t* pl, bool rgbInput) {
    const int o0 = pl[0], o1 = pl[1], o2 = pl[2];
    uint8_t R[16], G[16], B[16];
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = p0 + y * stride;
        const uint8_t* b = p1 + y * stride;
        const uint8_t* c = p2 + y * stride;
        if (rgbInput) {
            for (int x = 0; x < w; ++x) {
                R[x] = a[x];
                G[x] = b[x];
                B[x] = c[x];
            }
        } else {
            // One pass that the compiler can run on vectors, then the stores.
            for (int x = 0; x < 16; ++x) convert(a[x], b[x], c[x], &R[x], &G[x], &B[x]);
        }
        uint8_t* d = dest + y * bpl;
        for (int x = 0; x < w; ++x) {
            d[kBpp * x + o0] = R[x];
            d[kBpp * x + o1] = G[x];
            d[kBpp * x + o2] = B[x];
        }
    }
}

// Fills the visible part of an MCU with one 3-byte pixel value. The line
// of the last value is kept: a page's background repeats it MCU after MCU.
thread_local uint8_t t_fillRow[16 * 3];
thread_local uint32_t t_fillValue = 0xFFFFFFFFu;  // no pixel value: not built yet

void fillUniform3(const uint8_t px[3], int w, int h, uint8_t* dest, int64_t bpl) {
    const uint32_t value = px[0] | (px[1] << 8) | (px[2] << 16);
    uint8_t* row = t_fillRow;
    if (value != t_fillValue) {
        for (int x = 0; x < 16; ++x) std::memcpy(row + 3 * x, px, 3);
        t_fillValue = value;
    }
    if (w == 16) {  // whole MCUs: copies of a known size, without a call
        for (int y = 0; y < h; ++y) std::memcpy(dest + y * bpl, row, 48);
    } else if (w == 8) {
        for (int y = 0; y < h; ++y) std::memcpy(dest + y * bpl, row, 24);
    } else {
        for (int y = 0; y < h; ++y) std::memcpy(dest + y * bpl, row, static_cast<size_t>(3) * w);
    }
}

// Coefficient blocks of one MCU, kept zero between MCUs: a block only
// clears the positions it set.
constexpr int kMaxBlocks = 12;  // three components of 2 x 2 blocks at most
thread_local int32_t t_coef[kMaxBlocks][64];

void clearBlocks(const uint64_t* masks, int n) {
    for (int k = 0; k < n; ++k)
        for (uint64_t m = masks[k]; m; m &= m - 1) t_coef[k][__builtin_ctzll(m)] = 0;
}

// The visible part of an MCU whose components lie at their own sampling in
// `p`, from column `from` of every line on: the plain loop that finishes
// what a vector kernel left.
void emitNative(const JpgMcuPlanes& p, bool rgbInput, int from, int w, int h, const JpgPixelLayout& out) {
    const int o0 = out.places[0], o1 = out.places[1], o2 = out.places[2];
    const int bpp = out.bytesPerPixel;
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = p.plane[0] + (y / p.vRepl[0]) * p.stride;
        const uint8_t* b = p.plane[1] + (y / p.vRepl[1]) * p.stride;
        const uint8_t* c = p.plane[2] + (y / p.vRepl[2]) * p.stride;
        uint8_t* d = out.dest + y * out.bytesPerLine;
        for (int x = from; x < w; ++x) {
            const int s0 = a[x / p.hRepl[0]], s1 = b[x / p.hRepl[1]], s2 = c[x / p.hRepl[2]];
            uint8_t* px = d + bpp * x;
            if (rgbInput) {
                px[o0] = static_cast<uint8_t>(s0);
                px[o1] = static_cast<uint8_t>(s1);
                px[o2] = static_cast<uint8_t>(s2);
            } else {
                convert(s0, s1, s2, &px[o0], &px[o1], &px[o2]);
            }
        }
    }
}

// Luma plus fixed offsets, clamped, from column `from` on.
void emitLumaOffsets(const uint8_t* luma, int stride, const int16_t off[3], int from, int w, int h,
                     const JpgPixelLayout& out) {
    const int o0 = out.places[0], o1 = out.places[1], o2 = out.places[2];
    const int32_t r = off[0], g = off[1], b = off[2];
    const int bpp = out.bytesPerPixel;
    for (int y = 0; y < h; ++y) {
        const uint8_t* a = luma + y * stride;
        uint8_t* d = out.dest + y * out.bytesPerLine;
        for (int x = from; x < w; ++x) {
            d[bpp * x + o0] = clamp255(a[x] + r);
            d[bpp * x + o1] = clamp255(a[x] + g);
            d[bpp * x + o2] = clamp255(a[x] + b);
        }
    }
}

// The offsets of red, green and blue for one chroma pair.
void chromaOffsets(int32_t cbValue, int32_t crValue, int16_t off[3]) {
    const int32_t cb = cbValue - 128, cr = crValue - 128;
    off[0] = static_cast<int16_t>((kCrR * cr) >> 12);
    off[1] = static_cast<int16_t>((kCbG * cb + kCrG * cr) >> 12);
    off[2] = static_cast<int16_t>((kCbB * cb) >> 12);
}

// The MCU through the vector kernels: every component at its own sampling
// (blocks with AC terms through the vector transform), then the conversion
// to the caller's pixels, the plain loops finishing what a kernel left.
void emitWithKernels(const JpgDecoderKernels& k, const JPGCODEC* obj, int32_t (*coef)[64], const uint64_t* masks,
                     bool flatChroma, const uint8_t* value, uint8_t (*planes)[16 * 16], const JpgPixelLayout& out,
                     int width, int height) {
    const int stride = obj->mcuWidth;
    if (obj->components == 1 && width == 8 && height == 8 && out.bytesPerLine <= 0x7FFFFFFF) {
        // A whole grey MCU is one block: straight into the caller's lines.
        const int32_t* mult = obj->quant[obj->quantSel[0]]->scaled;
        uint64_t mask = masks[0];
        const int bpl = static_cast<int>(out.bytesPerLine);
        if ((mask & ~1ull) == 0 || !k.inverseDct(coef[0], mult, mask, out.dest, bpl))
            jpgInverseDct(coef[0], mult, out.dest, bpl, mask);
        for (; mask; mask &= mask - 1) coef[0][__builtin_ctzll(mask)] = 0;
        return;
    }
    int n = 0;
    for (int c = 0; c < obj->components; ++c) {
        if (flatChroma && c > 0) {  // not needed as planes
            for (int b = 0; b < obj->H[c] * obj->V[c]; ++b, ++n) coef[n][0] = 0;  // DC was all they held
            continue;
        }
        const int32_t* mult = obj->quant[obj->quantSel[c]]->scaled;
        for (int by = 0; by < obj->V[c]; ++by) {
            for (int bx = 0; bx < obj->H[c]; ++bx, ++n) {
                uint8_t* at = planes[c] + by * 8 * stride + bx * 8;
                uint64_t mask = masks[n];
                if ((mask & ~1ull) == 0 || !k.inverseDct(coef[n], mult, mask, at, stride))
                    jpgInverseDct(coef[n], mult, at, stride, mask);
                while (mask) {  // clear only what was set
                    coef[n][__builtin_ctzll(mask)] = 0;
                    mask &= mask - 1;
                }
            }
        }
    }
    if (obj->components == 1) {
        for (int y = 0; y < height; ++y) std::memcpy(out.dest + y * out.bytesPerLine, planes[0] + y * stride, width);
        return;
    }
    if (flatChroma) {
        int16_t off[3];
        chromaOffsets(value[1], value[2], off);
        if (obj->hRepl[0] == 1 && obj->vRepl[0] == 1) {
            const int done = k.lumaRows(planes[0], stride, off, width, height, out);
            emitLumaOffsets(planes[0], stride, off, done, width, height, out);
            return;
        }
        // Luma over more than one pixel (chroma sampled finer than luma):
        // the chroma planes as one value each.
        for (int c = 1; c < 3; ++c) std::memset(planes[c], value[c], sizeof planes[c]);
    }
    JpgMcuPlanes p{{planes[0], planes[1], planes[2]}, stride, {1, 1, 1}, {1, 1, 1}};
    for (int c = 0; c < 3; ++c) {
        if (flatChroma && c > 0) continue;  // one value: every place holds it
        p.hRepl[c] = obj->hRepl[c];
        p.vRepl[c] = obj->vRepl[c];
    }
    const bool rgbInput = obj->untransformed != 0;
    const int done = k.colourRows(p, rgbInput, width, height, out);
    emitNative(p, rgbInput, done, width, height, out);
}
}  // namespace

long jpgDecodeMCU(JPGECS* seg, const JPGCODEC* obj, uint8_t* dest, int64_t destBytesPerLine, int width,
                  int height, const int32_t* places, const JpgDecoderKernels* kernels) {
    int32_t (*coef)[64] = t_coef;
    uint64_t masks[kMaxBlocks];
    int comp[kMaxBlocks];
    alignas(64) uint8_t blk[64];
    alignas(64) uint8_t planes[3][16 * 16];
    const int stride = obj->mcuWidth;
    uint64_t bitPos = seg->bytePos * 8 + static_cast<uint64_t>(seg->bitPos);
    // First all coefficients of the MCU.
    int n = 0;
    for (int c = 0; c < obj->components; ++c) {
        const JPGHUFFTABLE* dc = obj->dc[obj->dcSel[c]];
        const JPGHUFFTABLE* ac = obj->ac[obj->acSel[c]];
        for (int b = 0; b < obj->H[c] * obj->V[c]; ++b, ++n) {
            bool failed = false;
            masks[n] = decodeBlock(seg, &bitPos, dc, ac, &seg->dcPred[c], coef[n], &failed);
            comp[n] = c;
            if (failed) {
                clearBlocks(masks, n + 1);
                seg->bytePos = bitPos >> 3;
                seg->bitPos = static_cast<int32_t>(bitPos & 7);
                return -301;
            }
        }
    }
    seg->bytePos = bitPos >> 3;
    seg->bitPos = static_cast<int32_t>(bitPos & 7);
    ++seg->mcuCount;

    // An MCU whose blocks are all flat with one value per component (white
    // paper) is one pixel value repeated: the inverse DCT of a block without
    // AC terms is that value everywhere.
    bool flat[3] = {true, true, true};
    uint8_t value[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    for (int k = 0; k < n; ++k) {
        const int c = comp[k];
        if (masks[k] & ~1ull) {
            flat[c] = false;
            continue;
        }
        const uint8_t v = jpgFlatSample(coef[k][0], obj->quant[obj->quantSel[c]]->scaled[0]);
        if (seen[c] && value[c] != v) flat[c] = false;
        value[c] = v;
        seen[c] = true;
    }
    const bool uniform = flat[0] && (obj->components == 1 || (flat[1] && flat[2]));
    // Grey content on a colour page: the chroma is one value, so each pixel
    // is its luma plus three fixed offsets.
    const bool flatChroma = !uniform && obj->components == 3 && !obj->untransformed && flat[1] && flat[2];
    if (uniform) clearBlocks(masks, n);
    if (uniform) {
        if (obj->components == 1) {
            if (width == 8) {  // eight bytes a line, without a call
                const uint64_t v8 = value[0] * 0x0101010101010101ull;
                for (int y = 0; y < height; ++y) std::memcpy(dest + y * destBytesPerLine, &v8, 8);
                return 1;
            }
            for (int y = 0; y < height; ++y) std::memset(dest + y * destBytesPerLine, value[0], static_cast<size_t>(width));
            return 1;
        }
        uint8_t rgb[3], px[4] = {0, 0, 0, 0xFF};
        if (obj->untransformed) {
            rgb[0] = value[0];
            rgb[1] = value[1];
            rgb[2] = value[2];
        } else {
            convert(value[0], value[1], value[2], &rgb[0], &rgb[1], &rgb[2]);
        }
        if (obj->bytesPerPixel == 4) {
            // The fourth byte of a pixel is left as the buffer holds it.
            for (int y = 0; y < height; ++y) {
                uint8_t* d = dest + y * destBytesPerLine;
                for (int x = 0; x < width; ++x) {
                    d[4 * x + places[0]] = rgb[0];
                    d[4 * x + places[1]] = rgb[1];
                    d[4 * x + places[2]] = rgb[2];
                }
            }
            return 1;
        }
        px[places[0]] = rgb[0];
        px[places[1]] = rgb[1];
        px[places[2]] = rgb[2];
        fillUniform3(px, width, height, dest, destBytesPerLine);
        return 1;
    }

    if (kernels) {
        const JpgPixelLayout out{dest, destBytesPerLine, obj->bytesPerPixel, places};
        emitWithKernels(*kernels, obj, coef, masks, flatChroma, value, planes, out, width, height);
        return 1;
    }
    n = 0;
    for (int c = 0; c < obj->components; ++c) {
        if (flatChroma && c > 0) {  // not needed as planes
            for (int b = 0; b < obj->H[c] * obj->V[c]; ++b, ++n) coef[n][0] = 0;  // DC was all they held
            continue;
        }
        const int32_t* mult = obj->quant[obj->quantSel[c]]->scaled;
        const int hr = obj->hRepl[c], vr = obj->vRepl[c];
        for (int by = 0; by < obj->V[c]; ++by) {
            for (int bx = 0; bx < obj->H[c]; ++bx, ++n) {
                uint8_t* at = planes[c] + by * 8 * vr * stride + bx * 8 * hr;
                uint64_t mask = masks[n];
                if (hr == 1 && vr == 1) {
                    jpgInverseDct(coef[n], mult, at, stride, mask);
                } else {
                    jpgInverseDct(coef[n], mult, blk, 8, mask);
                    replicate(blk, at, stride, hr, vr);
                }
                while (mask) {  // clear only what was set
                    coef[n][__builtin_ctzll(mask)] = 0;
                    mask &= mask - 1;
                }
            }
        }
    }
    // Every component now covers the whole MCU; the visible part goes to the
    // caller's layout.
    if (obj->components == 1) {
        if (width == 8) {
            for (int y = 0; y < height; ++y) std::memcpy(dest + y * destBytesPerLine, planes[0] + y * stride, 8);
        } else {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) dest[y * destBytesPerLine + x] = planes[0][y * stride + x];
        }
    } else if (flatChroma) {
        int16_t off[3];
        chromaOffsets(value[1], value[2], off);
        emitLumaOffsets(planes[0], stride, off, 0, width, height,
                        JpgPixelLayout{dest, destBytesPerLine, obj->bytesPerPixel, places});
    } else if (obj->bytesPerPixel == 4) {
        emitColour<4>(planes[0], planes[1], planes[2], stride, width, height, dest, destBytesPerLine, places,
                      obj->untransformed != 0);
    } else {
        emitColour<3>(planes[0], planes[1], planes[2], stride, width, height, dest, destBytesPerLine, places,
                      obj->untransformed != 0);
    }
    return 1;
}
