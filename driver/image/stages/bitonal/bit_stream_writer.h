// One-bit output that runs on from line to line and from block to block.
//
// Pixels are packed most significant bit first, a set bit meaning black. A
// block whose pixel count is not a multiple of 8 leaves a partial byte; its
// bits are carried into the next block instead of being dropped, so the page
// stays one gapless bit stream whatever the block sizes.
#ifndef KS_BIT_STREAM_WRITER_H
#define KS_BIT_STREAM_WRITER_H

#include <cstdint>

#include "ks_base_types.h"

// The bits of an unfinished byte, kept between blocks.
struct BitStreamCarry {
    DWORD dwBits = 0;   // the pending bits, the earliest in the highest place
    DWORD dwCount = 0;  // 0 to 7
    void Clear() {
        dwBits = 0;
        dwCount = 0;
    }
    // Bytes that a block of `pixels` more pixels completes.
    uint64_t CompletedBytes(uint64_t pixels) const { return (dwCount + pixels) / 8; }
};

class BitStreamWriter {
public:
    BitStreamWriter(BYTE* out, const BitStreamCarry& carry)
        : m_out(out), m_begin(out), m_bits(carry.dwBits), m_count(carry.dwCount) {}

    // bit: 1 black, 0 white.
    void Push(DWORD bit) {
        m_bits = (m_bits << 1) | bit;
        if (++m_count == 8) {
            *m_out++ = static_cast<BYTE>(m_bits);
            m_bits = 0;
            m_count = 0;
        }
    }
    bool Aligned() const { return m_count == 0; }
    // Eight pixels at once; only when Aligned().
    void PushByte(BYTE eightPixels) { *m_out++ = eightPixels; }
    // Whole bytes written by the caller at Cursor(), then passed with
    // Skip(); only when Aligned().
    BYTE* Cursor() const { return m_out; }
    void Skip(uint64_t bytes) { m_out += bytes; }

    uint64_t BytesWritten() const { return static_cast<uint64_t>(m_out - m_begin); }
    void Save(BitStreamCarry* carry) const {
        carry->dwBits = m_bits;
        carry->dwCount = m_count;
    }

private:
    BYTE* m_out;
    BYTE* m_begin;
    DWORD m_bits;
    DWORD m_count;
};

#endif
