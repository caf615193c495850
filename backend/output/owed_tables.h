// The image's last byte-table pass (the software gamma), left for sane_read
// to make while it copies the image out to the frontend. The pass over the
// whole page and the read's copy each go through every byte of it; made in
// the copy, the bytes go through memory once instead of twice. Each byte the
// frontend gets is table[b] of the byte the pass would have read, so what it
// gets is exactly what the pass and a plain copy give.
#ifndef KS_OWED_TABLES_H
#define KS_OWED_TABLES_H

#include <cstdint>

#include "device/scanner_handle.h"
#include "imageops/byte_table.h"

// Nothing owed: the image in ip_buffer is what the frontend gets.
void ForgetOwedTables(Kestova_Scanner* s);
// Bytes [0, touched) of the image owe `table`.
void OweByteTable(Kestova_Scanner* s, uint64_t touched, const ByteTable& table);
// Bytes [0, touched) owe red, green and blue by their place in the pixel.
void OwePixelTables(Kestova_Scanner* s, uint64_t touched, const ByteTable& red, const ByteTable& green,
                    const ByteTable& blue);
// Applies what the image at `image` owes to it in place; nothing is owed after.
void PayOwedTables(Kestova_Scanner* s, BYTE* image);
// Bytes [offset, offset + n) of the image, at src, to dst through what they owe.
void CopyOutImageBytes(const Kestova_Scanner* s, uint64_t offset, const BYTE* src, BYTE* dst, uint64_t n);

#endif
