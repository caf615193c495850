// Vector byte-table lookup: every byte b of a run becomes table[b].
//
// On Arm, four 64-byte table lookups (one instruction each, a 64-entry
// table in four registers) cover the 256 entries. Elsewhere the table is
// sixteen rows of sixteen entries with one byte shuffle per row: for row i
// the index is v = b - 16 i (wrapping); the saturating v + 0x70 keeps bit
// 7 clear only for 0 <= v < 16, that is for the bytes whose row is i, and
// the shuffle gives 0 for an index with bit 7 set, so OR-ing the sixteen
// shuffles leaves table[b] in every byte. x86's shuffle reads only the low
// four bits of the other indices; Highway's portable form wants them in
// 0..15, which the XOR with 0x70 gives back. AVX2 keeps the rows in memory
// and walks them in a loop (see there); the other targets name them one by
// one.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imageops/hwy_byte_table.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstdint>

#include "imageops/byte_table_kernel.h"

#if HWY_ARCH_ARM_A64
#include <arm_neon.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_byte_table {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SSE4
// One lane, or sixteen bytes a shuffle (measured slower than the plain
// loop, which then does the whole run).
uint64_t LookupRun(const uint8_t*, uint8_t*, uint64_t, const uint8_t*) { return 0; }

#elif HWY_ARCH_ARM_A64
uint64_t LookupRun(const uint8_t* src, uint8_t* dst, uint64_t size, const uint8_t* table) {
    const uint8x16x4_t t0 = vld1q_u8_x4(table), t1 = vld1q_u8_x4(table + 64);
    const uint8x16x4_t t2 = vld1q_u8_x4(table + 128), t3 = vld1q_u8_x4(table + 192);
    const uint8x16_t step = vdupq_n_u8(64);
    uint64_t j = 0;
    for (; j + 16 <= size; j += 16) {
        // An index of 64 or more leaves the byte from the quarters before.
        const uint8x16_t v0 = vld1q_u8(src + j);
        const uint8x16_t v1 = vsubq_u8(v0, step), v2 = vsubq_u8(v1, step), v3 = vsubq_u8(v2, step);
        uint8x16_t r = vqtbl4q_u8(t0, v0);
        r = vqtbx4q_u8(r, t1, v1);
        r = vqtbx4q_u8(r, t2, v2);
        r = vqtbx4q_u8(r, t3, v3);
        vst1q_u8(dst + j, r);
    }
    return j;
}

#else
template <class D, class V>
HWY_INLINE V RowIndex(D d, V v) {
    const auto biased = hn::SaturatedAdd(v, hn::Set(d, 0x70));
#if HWY_ARCH_X86
    return biased;
#else
    return hn::Xor(biased, hn::Set(d, 0x70));
#endif
}

// One row's shuffles for both vectors of a round, and both indices moved
// on to the next row.
template <class D, class V>
HWY_INLINE void LookUpRow(D d, V row, V step, V& a, V& b, V& ra, V& rb) {
    ra = hn::Or(ra, hn::TableLookupBytesOr0(row, RowIndex(d, a)));
    rb = hn::Or(rb, hn::TableLookupBytesOr0(row, RowIndex(d, b)));
    a = hn::Sub(a, step);
    b = hn::Sub(b, step);
}

// Two vectors a round, so that every row serves both; rows(a, b, ra, rb)
// ORs the sixteen rows' shuffles into ra and rb.
template <class D, class Rows>
HWY_INLINE uint64_t LookupRounds(D d, const uint8_t* src, uint8_t* dst, uint64_t size, Rows rows) {
    const uint64_t n = hn::Lanes(d);
    uint64_t j = 0;
    for (; j + 2 * n <= size; j += 2 * n) {
        auto a = hn::LoadU(d, src + j);
        auto b = hn::LoadU(d, src + j + n);
        auto ra = hn::Zero(d);
        auto rb = hn::Zero(d);
        rows(a, b, ra, rb);
        hn::StoreU(ra, d, dst + j);
        hn::StoreU(rb, d, dst + j + n);
    }
    return j;
}

#if HWY_TARGET == HWY_AVX2
// AVX2 has sixteen vector registers: the sixteen rows named one by one do
// not fit beside the bytes under way, and the compiler's spills made that
// form 10-20% slower than this one, where each shuffle reads its row from
// the first-level cache.
uint64_t LookupRun(const uint8_t* src, uint8_t* dst, uint64_t size, const uint8_t* table) {
    const hn::Full256<uint8_t> d;
    hn::Vec<decltype(d)> row[16];
    for (int i = 0; i < 16; ++i) row[i] = hn::LoadDup128(d, table + 16 * i);
    const auto step = hn::Set(d, 0x10);
    return LookupRounds(d, src, dst, size, [&](auto& a, auto& b, auto& ra, auto& rb) {
        // Kept rolled: unrolled, the rows go back into registers.
#pragma GCC unroll 1
        for (int i = 0; i < 16; ++i) LookUpRow(d, row[i], step, a, b, ra, rb);
    });
}

#else
// The sixteen rows are named one by one: vectors of scalable length (SVE)
// cannot be kept in an array.
#define KS_ROWS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
#define KS_LOAD_ROW(i) const auto row##i = hn::LoadDup128(d, table + 16 * (i));
#define KS_LOOK_UP_ROW(i) LookUpRow(d, row##i, step, a, b, ra, rb);

uint64_t LookupRun(const uint8_t* src, uint8_t* dst, uint64_t size, const uint8_t* table) {
    const hn::ScalableTag<uint8_t> d;
    KS_ROWS(KS_LOAD_ROW)
    const auto step = hn::Set(d, 0x10);
    return LookupRounds(d, src, dst, size, [&](auto& a, auto& b, auto& ra, auto& rb) { KS_ROWS(KS_LOOK_UP_ROW) });
}
#undef KS_LOOK_UP_ROW
#undef KS_LOAD_ROW
#undef KS_ROWS
#endif
#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_byte_table
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_byte_table {
HWY_EXPORT(LookupRun);
}  // namespace ks_byte_table

uint64_t VectorByteTableRun(const uint8_t* src, uint8_t* dst, uint64_t size, const uint8_t* table) {
    using namespace ks_byte_table;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(LookupRun)(src, dst, size, table);
}
#endif
