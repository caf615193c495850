/*
 * Keeps a record of table lookups that the image in ip_buffer still needs. The record is settled
 * either in place by PayOwedTables or piece by piece by CopyOutImageBytes, which leaves it
 * standing for the next read. The tables are copied in, so the caller's own may go away.
 */
#include "owed_tables.h"

#include <algorithm>
#include <cstring>

void ForgetOwedTables(Kestova_Scanner* s) {
  s->owed_tables.owed = false;
  s->owed_tables.per_pixel = false;
  s->owed_tables.touched = 0;
}

void OweByteTable(Kestova_Scanner* s, uint64_t touched, const ByteTable& table) {
  auto& o = s->owed_tables;
  std::memcpy(o.table[0], table, sizeof(ByteTable));
  o.touched = touched;
  o.per_pixel = false;
  o.owed = true;
}

void OwePixelTables(Kestova_Scanner* s, uint64_t touched, const ByteTable& red, const ByteTable& green,
                    const ByteTable& blue) {
  auto& o = s->owed_tables;
  std::memcpy(o.table[0], red, sizeof(ByteTable));
  std::memcpy(o.table[1], green, sizeof(ByteTable));
  std::memcpy(o.table[2], blue, sizeof(ByteTable));
  o.touched = touched;
  o.per_pixel = true;
  o.owed = true;
}

void PayOwedTables(Kestova_Scanner* s, BYTE* image) {
  const auto& o = s->owed_tables;
  if (o.owed && o.per_pixel)
    ApplyPixelTables(image, o.touched, o.table[0], o.table[1], o.table[2]);
  else if (o.owed)
    ApplyByteTable(image, o.touched, o.table[0]);
  // Clearing the record keeps the tables from being applied twice.
  ForgetOwedTables(s);
}

void CopyOutImageBytes(const Kestova_Scanner* s, uint64_t offset, const BYTE* src, BYTE* dst, uint64_t n) {
  const auto& o = s->owed_tables;
  // With touched 300, offset 290 and n 20, 10 bytes go through the tables and 10 are copied
  // plainly; 290 % 3 = 2 starts the lookup at blue.
  const uint64_t owing = !o.owed || offset >= o.touched ? 0 : std::min(n, o.touched - offset);
  if (owing > 0 && o.per_pixel)
    CopyThroughPixelTables(src, dst, owing, static_cast<unsigned>(offset % 3), o.table[0], o.table[1], o.table[2]);
  else if (owing > 0)
    CopyThroughByteTable(src, dst, owing, o.table[0]);
  if (n > owing) std::memcpy(dst + owing, src + owing, n - owing);
}
