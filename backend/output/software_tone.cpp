#include "software_tone.h"

#include <chrono>
#include <cstring>

#include "imageops/byte_table.h"
#include "imageops/geometry.h"
#include "imageops/pixel_conversions.h"
#include "output_image.h"
#include "owed_tables.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"

namespace {

bool SameTable(const ByteTable& a, const ByteTable& b) { return std::memcmp(a, b, sizeof(ByteTable)) == 0; }

// The tables of the pass: the kept gamma tables, each after first_curve
// when one is given (table 0 grey, 1 to 3 red, green and blue).
void PassTables(const Kestova_Scanner* s, const ByteTable* first_curve, ByteTable (&tables)[4]) {
  std::memcpy(tables, s->GammaTable_bak, sizeof tables);
  if (!first_curve) return;
  for (ByteTable& t : tables) ComposeByteTables(t, *first_curve, t);
}

// A table that maps every value to itself leaves every byte as it was, so
// a pass with identity tables only would write the image back unchanged
// (the default options give such tables).
bool TablesChangeImage(const Image_Info& info, const ByteTable (&tables)[4]) {
  if (info.BitsPerPixel == 24)
    return !IsIdentityTable(tables[1]) || !IsIdentityTable(tables[2]) || !IsIdentityTable(tables[3]);
  return !IsIdentityTable(tables[0]);
}

// Bytes the gamma pass leaves alone (1-bit images, the bytes of a last
// partial pixel) still owe the curve folded into the pass.
void ApplyCurveToUntouched(BYTE* image, uint64_t size, int bits, const ByteTable* first_curve) {
  if (!first_curve) return;
  const uint64_t touched = bits == 24 ? size - size % 3 : bits == 8 ? size : 0;
  ApplyByteTable(image + touched, size - touched, *first_curve);
}

// The pass's tables over its extent, owed by the image: one table for
// every byte, or in colour three by the byte's place in the pixel (whole
// pixels only; with one table for all three channels the place does not
// matter).
void OweThePass(Kestova_Scanner* s, uint64_t size, int bits, const ByteTable (&t)[4]) {
  if (bits == 8)
    OweByteTable(s, size, t[0]);
  else if (SameTable(t[1], t[2]) && SameTable(t[1], t[3]))
    OweByteTable(s, size - size % 3, t[1]);
  else
    OwePixelTables(s, size - size % 3, t[1], t[2], t[3]);
}

}  // namespace

void ApplySoftwareGamma(Kestova_Scanner* s, const ByteTable* first_curve, bool leave_to_read) {
  const uint64_t size = ImageBytes(s->imageInfo);
  const int bits = s->imageInfo.BitsPerPixel;
  if (g_bSetGamma10 != 1) {
    if (first_curve) ApplyByteTable(WorkingImage(s), size, *first_curve);
    return;
  }
  ByteTable tables[4];
  PassTables(s, first_curve, tables);
  ApplyCurveToUntouched(WorkingImage(s), size, bits, first_curve);
  if (!TablesChangeImage(s->imageInfo, tables)) {
    DBG(3, "identity gamma tables: nothing to apply\n");
    WorkingImage(s);  // the pass would have left the reader at the top
    return;
  }
  if (bits != 8 && bits != 24) return;
  OweThePass(s, size, bits, tables);
  if (leave_to_read) {
    DBG(3, "gamma tables applied as the image is read\n");
    WorkingImage(s);  // the pass would have left the reader at the top
    return;
  }
  DBG(3, bits == 24 ? "Apply RGB Gamma table\n" : "Apply Gamma table\n");
  const auto begin = std::chrono::steady_clock::now();
  PayOwedTables(s, WorkingImage(s));
  const std::chrono::duration<double, std::milli> used = std::chrono::steady_clock::now() - begin;
  DBG(3, "apply gamma table used time:%fms\n", used.count());
}

void ApplyMirrorAndInvert(Kestova_Scanner* s) {
  if (s->val[OPT_MIRROR].w) MirrorImage(WorkingImage(s), &s->imageInfo);
  if (s->val[OPT_INVERT].w) InvertImage(WorkingImage(s), ImageBytes(s->imageInfo));
}
