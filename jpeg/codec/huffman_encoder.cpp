// Huffman coding of quantised blocks into a segment: 64-bit bit accumulator,
// most significant bit first, no byte stuffing inside the segment.
#include "../runtime/memory.h"
#include "codec_tables.h"
#include "encoder.h"

namespace {
inline int bitCount(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

inline void storeBytes(JPGECS* seg) {
    while (seg->accBits >= 8) {
        seg->accBits -= 8;
        seg->data[seg->bytePos++] = static_cast<uint8_t>(seg->acc >> seg->accBits);
    }
}

inline void jpgPutStreamWord(JPGECS* seg, uint32_t value, int length) {
    seg->acc = (seg->acc << length) | (value & ((1u << length) - 1u));
    seg->accBits += length;
    if (seg->accBits >= 32) storeBytes(seg);
}

// Size category and the low bits of a value (negative: value - 1).
inline void putValue(JPGECS* seg, uint32_t code, int codeLength, int32_t v, int size) {
    const uint32_t bits = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1u);
    jpgPutStreamWord(seg, (code << size) | bits, codeLength + size);
}

// Zig-zag position k holds value(k); only the positions in mask are read.
template <class Value>
inline void encodeMasked(JPGECS* seg, Value value, uint64_t mask, int32_t* dcPred, const JPGHUFFTABLE* dc,
                         const JPGHUFFTABLE* ac) {
    const int32_t dcValue = (mask & 1u) ? value(0) : 0;
    int32_t diff = dcValue - *dcPred;
    *dcPred = dcValue;
    int s = bitCount(static_cast<uint32_t>(diff < 0 ? -diff : diff));
    if (s > 11) {  // unreachable from 8-bit samples; keeps the code in the table
        s = 11;
        diff = diff < 0 ? -2047 : 2047;
    }
    putValue(seg, dc->ehufco[s], dc->ehufsi[s], diff, s);

    // Non-zero AC positions in zig-zag order; the zeros between them are
    // runs, a run of 16 being written as 0xF0, trailing zeros as the end of
    // block (none when position 63 holds a value).
    uint64_t ac_ = mask & ~1ull;
    int prev = 0;
    while (ac_) {
        const int k = __builtin_ctzll(ac_);
        ac_ &= ac_ - 1;
        int run = k - prev - 1;
        prev = k;
        while (run >= 16) {
            jpgPutStreamWord(seg, ac->ehufco[0xF0], ac->ehufsi[0xF0]);
            run -= 16;
        }
        int32_t v = value(k);
        int size = bitCount(static_cast<uint32_t>(v < 0 ? -v : v));
        if (size > 10) {
            size = 10;
            v = v < 0 ? -1023 : 1023;
        }
        const int sym = (run << 4) | size;
        putValue(seg, ac->ehufco[sym], ac->ehufsi[sym], v, size);
    }
    if (prev < 63) jpgPutStreamWord(seg, ac->ehufco[0x00], ac->ehufsi[0x00]);
}
}  // namespace

void jpgFlushBits(JPGECS* seg, bool final) {
    storeBytes(seg);
    if (final && seg->accBits > 0) {
        seg->data[seg->bytePos++] = static_cast<uint8_t>(seg->acc << (8 - seg->accBits));
        seg->accBits = 0;
    }
    seg->bitPos = seg->accBits;
}

void jpgEncodeBlockZz(JPGECS* seg, const int32_t* zz, uint64_t mask, int32_t* dcPred,
                      const JPGHUFFTABLE* dc, const JPGHUFFTABLE* ac) {
    encodeMasked(seg, [zz](int k) { return zz[k]; }, mask, dcPred, dc, ac);
}

void jpgEncodeBlockAt(JPGECS* seg, const int16_t* coef, const uint16_t* at, uint64_t mask, int32_t* dcPred,
                      const JPGHUFFTABLE* dc, const JPGHUFFTABLE* ac) {
    encodeMasked(seg, [coef, at](int k) { return static_cast<int32_t>(coef[at[k]]); }, mask, dcPred, dc, ac);
}

void jpgEncodeBlock(JPGECS* seg, const int32_t* coef, int32_t* dcPred, const JPGHUFFTABLE* dc,
                    const JPGHUFFTABLE* ac) {
    int32_t zz[64];
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        zz[k] = coef[pZz2Org[k]];
        mask |= static_cast<uint64_t>(zz[k] != 0) << k;
    }
    jpgEncodeBlockZz(seg, zz, mask, dcPred, dc, ac);
}
