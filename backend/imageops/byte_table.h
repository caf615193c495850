// Byte tables applied to whole buffers: every byte b becomes table[b]. The
// tone curves, gamma tables and brightness tables of the output steps all
// come down to this, so it is made fast once here.
#ifndef KS_BYTE_TABLE_H
#define KS_BYTE_TABLE_H

#include <cstdint>

#include "device/scanner_handle.h"

using ByteTable = BYTE[256];

// Every byte of data[0, size) through table.
void ApplyByteTable(BYTE* data, uint64_t size, const ByteTable& table);

// Bytes j, j + 1, j + 2 through red, green and blue for j = 0, 3, 6, ...
// while j + 2 < size; the bytes of a last partial pixel stay as they are.
void ApplyPixelTables(BYTE* data, uint64_t size, const ByteTable& red, const ByteTable& green,
                      const ByteTable& blue);

// dst[j] = table[src[j]] for j < size, on the calling thread: for pieces
// too small for the bands to pay. dst may be src.
void CopyThroughByteTable(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table);

// dst[j] = T[src[j]] with T red, green or blue as byte j of the piece is
// the first, second or third of its pixel, for a piece that starts `phase`
// bytes into a pixel; on the calling thread. dst may be src.
void CopyThroughPixelTables(const BYTE* src, BYTE* dst, uint64_t size, unsigned phase, const ByteTable& red,
                            const ByteTable& green, const ByteTable& blue);

// table[inner[b]] for every b: one table for two passes made in order.
void ComposeByteTables(const ByteTable& outer, const ByteTable& inner, ByteTable& result);

// True when the table maps every value to itself.
bool IsIdentityTable(const ByteTable& table);

// The ways of making the lookup, slowest first: the plain loop, and the
// vector lookup on the instruction set chosen at run time among those the
// processor has (where that has no vectors, the plain loop again). The
// fastest is used unless a test limits it.
enum class ByteTableLevel { kScalar, kVector };

// For tests and benchmarks: the fastest level the helpers may use.
void LimitByteTableLevel(ByteTableLevel level);

#endif
