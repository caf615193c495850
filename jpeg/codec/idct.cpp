// Inverse DCT: the fast integer AAN method with dequantisation folded into
// the column pass (multipliers carry two extra bits), constants over 256,
// products shifted right by 8 without rounding, outputs shifted right by 5,
// short paths for rows without AC terms. Dequantised values are limited to
// +-32767: a JPEG of 8-bit samples never comes near (its largest is about
// 17000), and the limit keeps every later step inside 32 bits, so crafted
// coefficients cannot overflow.
#include <cstring>

#include "decoder.h"

namespace {
constexpr int32_t kLimit = 32767;

inline int32_t mul8(int32_t v, int32_t c) { return (v * c) >> 8; }

inline int32_t bound(int32_t v) { return v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v); }

inline uint8_t clampSample(int32_t v) {
    v = (v >> 5) + 128;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// 8-point inverse transform; inputs and outputs `step` apart.
template <typename Out, typename Store>
inline void idct8(int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6,
                  int32_t i7, Out* out, int step, Store store) {
    const int32_t t10 = i0 + i4, t11 = i0 - i4;
    const int32_t t13 = i2 + i6;
    const int32_t t12 = mul8(i2 - i6, 362) - t13;
    const int32_t e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;

    const int32_t z13 = i5 + i3, z10 = i5 - i3, z11 = i1 + i7, z12 = i1 - i7;
    const int32_t t7 = z11 + z13;
    const int32_t o11 = mul8(z11 - z13, 362);
    const int32_t z5 = mul8(z10 + z12, 473);
    const int32_t o10 = mul8(z12, 277) - z5;
    const int32_t o12 = mul8(z10, -669) + z5;
    const int32_t t6 = o12 - t7;
    const int32_t t5 = o11 - t6;
    const int32_t t4 = o10 + t5;

    out[0] = store(e0 + t7);
    out[7 * step] = store(e0 - t7);
    out[1 * step] = store(e1 + t6);
    out[6 * step] = store(e1 - t6);
    out[2 * step] = store(e2 + t5);
    out[5 * step] = store(e2 - t5);
    out[4 * step] = store(e3 + t4);
    out[3 * step] = store(e3 - t4);
}
}  // namespace

void jpgInverseDct(const int32_t* coef, const int32_t* mult, uint8_t* out, int outStride,
                   uint64_t nonZeroMask) {
    if ((nonZeroMask & ~1ull) == 0) {  // DC only: a flat block
        const uint64_t v = jpgFlatSample(coef[0], mult[0]) * 0x0101010101010101ull;
        for (int r = 0; r < 8; ++r) std::memcpy(out + r * outStride, &v, 8);
        return;
    }
    if ((nonZeroMask & ~0xFFull) == 0) {
        // Only the first row of coefficients: every column is its DC term in
        // all rows, so all eight rows come out as the transform of that one.
        int32_t w[8];
        for (int i = 0; i < 8; ++i) w[i] = bound(bound(coef[i]) * mult[i]);
        uint8_t row[8];
        idct8(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], row, 1, clampSample);
        for (int r = 0; r < 8; ++r) std::memcpy(out + r * outStride, row, 8);
        return;
    }
    if ((nonZeroMask & ~0x0101010101010101ull) == 0) {
        // Only the first column: every row holds just its DC term after the
        // column pass, so each row is flat.
        int32_t c0[8];
        auto keep0 = [](int32_t v) { return v; };
        idct8(bound(bound(coef[0]) * mult[0]), bound(bound(coef[8]) * mult[8]),
              bound(bound(coef[16]) * mult[16]), bound(bound(coef[24]) * mult[24]),
              bound(bound(coef[32]) * mult[32]), bound(bound(coef[40]) * mult[40]),
              bound(bound(coef[48]) * mult[48]), bound(bound(coef[56]) * mult[56]), c0, 1, keep0);
        for (int r = 0; r < 8; ++r) {
            const uint64_t v = clampSample(c0[r]) * 0x0101010101010101ull;
            std::memcpy(out + r * outStride, &v, 8);
        }
        return;
    }
    int32_t in[64];
    for (int i = 0; i < 64; ++i) in[i] = bound(bound(coef[i]) * mult[i]);
    // Columns, all eight side by side (a column without AC terms gives its
    // DC term in every row, which the full transform gives as well).
    int32_t ws[64];
    auto keep = [](int32_t v) { return v; };
    for (int c = 0; c < 8; ++c)
        idct8(in[c], in[8 + c], in[16 + c], in[24 + c], in[32 + c], in[40 + c], in[48 + c], in[56 + c],
              ws + c, 8, keep);
    for (int r = 0; r < 8; ++r) {
        const int32_t* w = ws + r * 8;
        uint8_t* o = out + r * outStride;
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            const uint64_t v = clampSample(w[0]) * 0x0101010101010101ull;
            std::memcpy(o, &v, 8);
            continue;
        }
        idct8(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], o, 1, clampSample);
    }
}
