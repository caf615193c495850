// Forward DCT (fast integer AAN method: constants over 256, products shifted
// right by 8 without rounding, rows then columns, no descaling between
// passes) followed by the library's quantiser: truncating division,
// negative quotients lowered by 1.
//
// Each pass runs on all eight rows (or columns) side by side. The division
// is an exact multiplication by a reciprocal: for |x| < 2^14, which every
// block of 8-bit samples keeps to, floor(x / d) == (x * m) >> s with
// s = 14 + ceil(log2 d) and m = ceil(2^s / d); larger values (none arise)
// take a 64-bit path that is exact for |x| < 2^17.
#include "encoder.h"
#include "codec_tables.h"

namespace {
inline int32_t mul8(int32_t v, int32_t c) { return (v * c) >> 8; }

// One 8-point pass on eight lanes: lane l of input k is in[k * 8 + l].
inline void fdctLanes(const int32_t* in, int32_t* out) {
    for (int l = 0; l < 8; ++l) {
        const int32_t t0 = in[0 * 8 + l] + in[7 * 8 + l], t7 = in[0 * 8 + l] - in[7 * 8 + l];
        const int32_t t1 = in[1 * 8 + l] + in[6 * 8 + l], t6 = in[1 * 8 + l] - in[6 * 8 + l];
        const int32_t t2 = in[2 * 8 + l] + in[5 * 8 + l], t5 = in[2 * 8 + l] - in[5 * 8 + l];
        const int32_t t3 = in[3 * 8 + l] + in[4 * 8 + l], t4 = in[3 * 8 + l] - in[4 * 8 + l];
        const int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
        out[0 * 8 + l] = e10 + e11;
        out[4 * 8 + l] = e10 - e11;
        const int32_t z1 = mul8(e12 + e13, 181);
        out[2 * 8 + l] = e13 + z1;
        out[6 * 8 + l] = e13 - z1;
        const int32_t o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
        const int32_t z5 = mul8(o10 - o12, 98);
        const int32_t z2 = mul8(o10, 139) + z5;
        const int32_t z4 = mul8(o12, 334) + z5;
        const int32_t z3 = mul8(o11, 181);
        const int32_t z11 = t7 + z3, z13 = t7 - z3;
        out[5 * 8 + l] = z13 + z2;
        out[3 * 8 + l] = z13 - z2;
        out[1 * 8 + l] = z11 + z4;
        out[7 * 8 + l] = z11 - z4;
    }
}

inline int32_t lowerNegative(int32_t v, int32_t q) { return v < 0 ? (q != 0 ? -q - 1 : 0) : q; }

// The transform in natural order (coefficient (u, v) at u * 8 + v).
inline void transform(const int16_t* samples, int stride, int32_t* d, int32_t* differ) {
    int32_t t[64], r[64];
    int32_t diff = 0;
    // Row pass: lanes are the rows, so the input is read transposed.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            t[x * 8 + y] = samples[y * stride + x];
            diff |= samples[y * stride + x] ^ samples[0];
        }
    *differ = diff;
    if (diff == 0) return;
    fdctLanes(t, r);  // r[u * 8 + y]: frequency u of row y
    // Column pass: lanes are the horizontal frequencies.
    for (int u = 0; u < 8; ++u)
        for (int y = 0; y < 8; ++y) t[y * 8 + u] = r[u * 8 + y];
    fdctLanes(t, d);  // d[v * 8 + u]
}

inline int32_t quantOne(int32_t v, const JPGQUANTTABLE* table, int i) {
    const uint32_t mag = static_cast<uint32_t>(v < 0 ? -v : v);
    int32_t q;
    if (mag < (1u << 14)) q = static_cast<int32_t>((mag * table->recip32[i]) >> table->shift[i]);
    else q = static_cast<int32_t>((static_cast<uint64_t>(mag) * table->recip[i]) >> 32);
    return lowerNegative(v, q);
}

// All 64 at once; the common range runs without branches.
inline void quantBlock(const int32_t* d, const JPGQUANTTABLE* table, int32_t* q) {
    uint32_t any = 0;
    for (int i = 0; i < 64; ++i) any |= static_cast<uint32_t>(d[i] < 0 ? -d[i] : d[i]);
    if (any >= (1u << 14)) {
        for (int i = 0; i < 64; ++i) q[i] = quantOne(d[i], table, i);
        return;
    }
    for (int i = 0; i < 64; ++i) {
        const int32_t v = d[i];
        const uint32_t mag = static_cast<uint32_t>(v < 0 ? -v : v);
        const int32_t m = static_cast<int32_t>((mag * table->recip32[i]) >> table->shift[i]);
        q[i] = v < 0 ? -m - (m != 0) : m;
    }
}
}  // namespace

uint64_t jpgForwardDctQuantizeBlock(const int16_t* samples, int stride, const JPGQUANTTABLE* table, int16_t* coef) {
    int32_t d[64], differ = 0;
    transform(samples, stride, d, &differ);
    if (differ == 0) {
        // A flat block: every difference in both passes is 0, so the
        // transform leaves DC = 64 * sample and nothing else.
        coef[0] = static_cast<int16_t>(quantOne(64 * samples[0], table, 0));
        return coef[0] != 0 ? 1u : 0u;  // positions without a bit are not read
    }
    int32_t q[64];
    quantBlock(d, table, q);
    for (int i = 0; i < 64; ++i) coef[i] = static_cast<int16_t>(q[i]);
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(q[pZz2Org[k]] != 0) << k;
    return mask;
}
