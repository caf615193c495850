// Vector software gamma: 256-entry byte tables through 16-byte table
// lookups. Interleaved pixels of two or three bytes go through planes and
// back, a vector of pixels a step.
//
// On x86 the lookups are byte shuffles, which yield 0 where an index has
// its top bit set and otherwise take the index's low four bits. Each half
// of a table (bytes below 128, and the rest) is eight rows of sixteen.
// Adding 0x70 - 16h (saturating) to a byte's place within its half keeps
// its top bit clear, and its low four bits, exactly when it lies in row h
// or an earlier one, so a shuffle of row h's entries yields them only for
// those bytes. With row h stored as the XOR of rows h and h + 1 (the last
// as it is), the XOR of a half's eight shuffles leaves each byte its own
// row's entry; the byte's top bit then picks the half's result.
//
// With 16-byte vectors (SSE4) the sixteen lookups cost more than the
// portable loop's: the kernel leaves the line to it.
//
// On 64-bit Arm, NEON (there beside SVE too) has a lookup of 64 entries,
// and one that extends leaves the bytes beyond its entries as they are:
// four cover a table; its loads and stores of two and three planes take
// the interleaved pixels apart and back. Elsewhere each byte's row (its
// top four bits) picks among the sixteen rows' lookups of its low four
// bits.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_gamma.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector/vector_kernels.h"

#if HWY_ARCH_ARM_A64
#include <arm_neon.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128 && !HWY_ARCH_ARM_A64

using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

#if HWY_ARCH_X86

// Row h of each half XOR row h + 1 of the same half, in every 16-byte
// block of a vector: rows 0-7 for bytes below 128, 8-15 for the rest.
struct Table {
    explicit Table(const BYTE* table) {
        const D8 d;
        for (int half = 0; half < 2; ++half) {
            V8 next = hn::Zero(d);
            for (int h = 7; h >= 0; --h) {
                const V8 entries = hn::LoadDup128(d, table + 128 * half + 16 * h);
                row[8 * half + h] = hn::Xor(entries, next);
                next = entries;
            }
        }
    }
    HWY_INLINE V8 Lookup(V8 bytes) const {
        const D8 d;
        const V8 within = hn::And(bytes, hn::Set(d, 0x7F));
        V8 low = hn::Zero(d);
        V8 high = hn::Zero(d);
#pragma GCC unroll 8
        for (int h = 0; h < 8; ++h) {
            const V8 index = hn::SaturatedAdd(within, hn::Set(d, static_cast<uint8_t>(0x70 - 16 * h)));
            low = hn::Xor(low, hn::TableLookupBytes(row[h], index));
            high = hn::Xor(high, hn::TableLookupBytes(row[8 + h], index));
        }
        const hn::RebindToSigned<D8> di;
        return hn::IfThenElse(hn::MaskFromVec(hn::BitCast(d, hn::BroadcastSignBit(hn::BitCast(di, bytes)))), high,
                              low);
    }
    V8 row[16];
};

#else

struct Table {
    explicit Table(const BYTE* table) : entries(table) {}
    HWY_INLINE V8 Lookup(V8 bytes) const {
        const D8 d;
        const V8 low = hn::And(bytes, hn::Set(d, 0x0F));
        const V8 rowOf = hn::ShiftRight<4>(bytes);
        V8 out = hn::Zero(d);
        for (int h = 0; h < 16; ++h) {
            const V8 row = hn::LoadDup128(d, entries + 16 * h);
            out = hn::IfThenElse(hn::Eq(rowOf, hn::Set(d, static_cast<uint8_t>(h))), hn::TableLookupBytes(row, low),
                                 out);
        }
        return out;
    }
    const BYTE* entries;
};

#endif

HWY_INLINE uint64_t GammaOne(const BYTE (*tables)[256], const BYTE* in, BYTE* out, uint64_t pixels) {
    const D8 d;
    const uint64_t n = hn::Lanes(d);
    const Table t(tables[0]);
    uint64_t i = 0;
    for (; i + 2 * n <= pixels; i += 2 * n) {
        const V8 first = hn::LoadU(d, in + i);
        const V8 second = hn::LoadU(d, in + i + n);
        hn::StoreU(t.Lookup(first), d, out + i);
        hn::StoreU(t.Lookup(second), d, out + i + n);
    }
    for (; i + n <= pixels; i += n) {
        hn::StoreU(t.Lookup(hn::LoadU(d, in + i)), d, out + i);
    }
    return i;
}

HWY_INLINE uint64_t GammaTwo(const BYTE (*tables)[256], const BYTE* in, BYTE* out, uint64_t pixels) {
    const D8 d;
    const uint64_t n = hn::Lanes(d);
    const Table t0(tables[0]);
    const Table t1(tables[1]);
    uint64_t i = 0;
    for (; i + n <= pixels; i += n) {
        V8 v0, v1;
        hn::LoadInterleaved2(d, in + 2 * i, v0, v1);
        hn::StoreInterleaved2(t0.Lookup(v0), t1.Lookup(v1), d, out + 2 * i);
    }
    return i;
}

HWY_INLINE uint64_t GammaThree(const BYTE (*tables)[256], const BYTE* in, BYTE* out, uint64_t pixels) {
    const D8 d;
    const uint64_t n = hn::Lanes(d);
    const Table t0(tables[0]);
    const Table t1(tables[1]);
    const Table t2(tables[2]);
    uint64_t i = 0;
    for (; i + n <= pixels; i += n) {
        V8 v0, v1, v2;
        hn::LoadInterleaved3(d, in + 3 * i, v0, v1, v2);
        hn::StoreInterleaved3(t0.Lookup(v0), t1.Lookup(v1), t2.Lookup(v2), d, out + 3 * i);
    }
    return i;
}

#endif

#if HWY_ARCH_ARM_A64

// The table as four NEON lookups of 64 entries.
struct NeonTable {
    explicit NeonTable(const BYTE* table) {
        for (int q = 0; q < 4; ++q) {
            quarter[q] = vld1q_u8_x4(table + 64 * q);
        }
    }
    HWY_INLINE uint8x16_t Lookup(uint8x16_t bytes) const {
        const uint8x16_t sixtyFour = vdupq_n_u8(64);
        uint8x16_t index = bytes;
        uint8x16_t out = vqtbl4q_u8(quarter[0], index);
        for (int q = 1; q < 4; ++q) {
            index = vsubq_u8(index, sixtyFour);
            out = vqtbx4q_u8(out, quarter[q], index);
        }
        return out;
    }
    uint8x16x4_t quarter[4];
};

uint64_t Gamma(const BYTE (*tables)[256], unsigned channels, const BYTE* in, BYTE* out, uint64_t pixels) {
    uint64_t i = 0;
    if (HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128) {
        return 0;
    }
    if (channels == 1) {
        const NeonTable t(tables[0]);
        for (; i + 32 <= pixels; i += 32) {
            const uint8x16_t first = vld1q_u8(in + i);
            const uint8x16_t second = vld1q_u8(in + i + 16);
            vst1q_u8(out + i, t.Lookup(first));
            vst1q_u8(out + i + 16, t.Lookup(second));
        }
    } else if (channels == 2) {
        const NeonTable t0(tables[0]);
        const NeonTable t1(tables[1]);
        for (; i + 16 <= pixels; i += 16) {
            uint8x16x2_t v = vld2q_u8(in + 2 * i);
            v.val[0] = t0.Lookup(v.val[0]);
            v.val[1] = t1.Lookup(v.val[1]);
            vst2q_u8(out + 2 * i, v);
        }
    } else if (channels == 3) {
        const NeonTable t0(tables[0]);
        const NeonTable t1(tables[1]);
        const NeonTable t2(tables[2]);
        for (; i + 16 <= pixels; i += 16) {
            uint8x16x3_t v = vld3q_u8(in + 3 * i);
            v.val[0] = t0.Lookup(v.val[0]);
            v.val[1] = t1.Lookup(v.val[1]);
            v.val[2] = t2.Lookup(v.val[2]);
            vst3q_u8(out + 3 * i, v);
        }
    }
    return i;
}

#else

uint64_t Gamma(const BYTE (*tables)[256], unsigned channels, const BYTE* in, BYTE* out, uint64_t pixels) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    (void)tables, (void)channels, (void)in, (void)out, (void)pixels;
    return 0;
#else
    switch (channels) {
        case 1:
            return GammaOne(tables, in, out, pixels);
        case 2:
            return GammaTwo(tables, in, out, pixels);
        case 3:
            return GammaThree(tables, in, out, pixels);
        default:
            return 0;
    }
#endif
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(Gamma);
}  // namespace ks_image

uint64_t VectorGamma(const BYTE (*tables)[256], unsigned channels, const BYTE* in, BYTE* out, uint64_t pixels) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(Gamma)(tables, channels, in, out, pixels);
}
#endif
