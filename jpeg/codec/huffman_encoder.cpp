// Huffman coding of quantised blocks into a segment: 64-bit bit accumulator,
// most significant bit first, no byte stuffing inside the segment.
#include <cstring>

#include "../runtime/memory.h"
#include "encoder.h"

namespace {
inline int bitCount(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

inline void storeBytes(JPGECS* seg) {
    while (seg->accBits >= 8) {
        seg->accBits -= 8;
        seg->data[seg->bytePos++] = static_cast<uint8_t>(seg->acc >> seg->accBits);
    }
}

// The segment's bit accumulator while a block is coded, held in locals so
// that the byte stores cannot make the compiler reload it. Whole 32-bit
// words are stored as they fill, most significant byte first.
struct BitWriter {
    uint64_t acc;
    int bits;
    uint8_t* out;
    explicit BitWriter(JPGECS* seg) : acc(seg->acc), bits(seg->accBits), out(seg->data + seg->bytePos) {}
    void put(uint32_t value, int length) {
        acc = (acc << length) | (value & ((1u << length) - 1u));
        bits += length;  // at most 31 + 27
        if (bits >= 32) {
            bits -= 32;
            const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(acc >> bits));
            std::memcpy(out, &word, 4);
            out += 4;
        }
    }
    void finish(JPGECS* seg) const {
        seg->acc = acc;
        seg->accBits = bits;
        seg->bytePos = static_cast<uint64_t>(out - seg->data);
    }
};

// Size category and the low bits of a value (negative: value - 1).
inline void putValue(BitWriter& w, uint32_t code, int codeLength, int32_t v, int size) {
    const uint32_t bits = static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1u);
    w.put((code << size) | bits, codeLength + size);
}

// One block; only the zig-zag positions in its mask are read.
inline void encodeMasked(BitWriter& w, const JpgCodedBlock& b, int32_t* dcPred, const JPGHUFFTABLE* dc,
                         const JPGHUFFTABLE* ac) {
    const int16_t* coef = b.coef;
    const uint16_t* at = b.at;
    const uint64_t mask = b.mask;
    const int32_t dcValue = (mask & 1u) ? coef[at[0]] : 0;
    int32_t diff = dcValue - *dcPred;
    *dcPred = dcValue;
    int s = bitCount(static_cast<uint32_t>(diff < 0 ? -diff : diff));
    if (s > 11) {  // unreachable from 8-bit samples; keeps the code in the table
        s = 11;
        diff = diff < 0 ? -2047 : 2047;
    }
    putValue(w, dc->ehufco[s], dc->ehufsi[s], diff, s);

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
            w.put(ac->ehufco[0xF0], ac->ehufsi[0xF0]);
            run -= 16;
        }
        int32_t v = coef[at[k]];
        int size = bitCount(static_cast<uint32_t>(v < 0 ? -v : v));
        if (size > 10) {
            size = 10;
            v = v < 0 ? -1023 : 1023;
        }
        const int sym = (run << 4) | size;
        putValue(w, ac->ehufco[sym], ac->ehufsi[sym], v, size);
    }
    if (prev < 63) w.put(ac->ehufco[0x00], ac->ehufsi[0x00]);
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

void jpgEncodeBlocks(JPGECS* seg, const JpgCodedBlock* blocks, int64_t count, const JPGHUFFTABLE* const dc[],
                     const JPGHUFFTABLE* const ac[]) {
    BitWriter w(seg);
    for (int64_t i = 0; i < count; ++i) {
        const JpgCodedBlock& b = blocks[i];
        encodeMasked(w, b, &seg->dcPred[b.component], dc[b.component], ac[b.component]);
    }
    w.finish(seg);
}
