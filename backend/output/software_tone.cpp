#include "software_tone.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "imageops/geometry.h"
#include "imageops/pixel_conversions.h"
#include "output_image.h"
#include "sanei/sanei_debug.h"
#include "scan/scan_state.h"

namespace {

// Table 0 is the grey curve, tables 1 to 3 red, green and blue.
void ApplyRgbTables(BYTE* image, uint64_t size, const BYTE (&tables)[4][256]) {
  for (uint64_t j = 0; j + 2 < size; j += 3) {
    image[j] = tables[1][image[j]];
    image[j + 1] = tables[2][image[j + 1]];
    image[j + 2] = tables[3][image[j + 2]];
  }
}

// One table for every byte, two bytes a lookup: the pair table (128 KiB)
// gives both bytes of a 16-bit word at once, so the pass makes half the
// lookups. Each byte still becomes table[byte], whatever its neighbour.
void ApplyGreyTable(BYTE* image, uint64_t size, const BYTE (&table)[256]) {
  constexpr uint64_t kPairTableWorth = 1u << 20;  // below this the table costs more than it saves
  if (size < kPairTableWorth) {
    for (uint64_t j = 0; j < size; ++j) image[j] = table[image[j]];
    return;
  }
  std::vector<uint16_t> pairs(65536);
  for (unsigned hi = 0; hi < 256; ++hi)
    for (unsigned lo = 0; lo < 256; ++lo) {
      // The pair as it lies in memory, first byte first.
      const BYTE bytes[2] = {table[lo], table[hi]};
      uint16_t v;
      std::memcpy(&v, bytes, 2);
      const BYTE key[2] = {static_cast<BYTE>(lo), static_cast<BYTE>(hi)};
      uint16_t k;
      std::memcpy(&k, key, 2);
      pairs[k] = v;
    }
  uint64_t j = 0;
  for (; j + 2 <= size; j += 2) {
    uint16_t v;
    std::memcpy(&v, image + j, 2);
    v = pairs[v];
    std::memcpy(image + j, &v, 2);
  }
  for (; j < size; ++j) image[j] = table[image[j]];
}

bool SameTable(const BYTE (&a)[256], const BYTE (&b)[256]) { return std::memcmp(a, b, 256) == 0; }

bool IsIdentity(const BYTE (&table)[256]) {
  for (int i = 0; i < 256; ++i)
    if (table[i] != i) return false;
  return true;
}

// A table that maps every value to itself leaves every byte as it was, so
// a pass with identity tables only would write the image back unchanged
// (the default options give such tables).
bool TablesChangeImage(const Kestova_Scanner* s) {
  if (s->imageInfo.BitsPerPixel == 24)
    return !IsIdentity(s->GammaTable_bak[1]) || !IsIdentity(s->GammaTable_bak[2]) || !IsIdentity(s->GammaTable_bak[3]);
  return !IsIdentity(s->GammaTable_bak[0]);
}

}  // namespace

void ApplySoftwareGamma(Kestova_Scanner* s) {
  if (g_bSetGamma10 != 1) return;
  if (!TablesChangeImage(s)) {
    DBG(3, "identity gamma tables: nothing to apply\n");
    WorkingImage(s);  // the pass would have left the reader at the top
    return;
  }
  const auto begin = std::chrono::steady_clock::now();
  const uint64_t size = ImageBytes(s->imageInfo);
  if (s->imageInfo.BitsPerPixel == 24) {
    DBG(3, "Apply RGB Gamma table\n");
    const auto& t = s->GammaTable_bak;
    // Whole pixels only, as the three-table pass; with one table for all
    // three channels the channel of a byte does not matter.
    if (SameTable(t[1], t[2]) && SameTable(t[1], t[3]))
      ApplyGreyTable(WorkingImage(s), size - size % 3, t[1]);
    else
      ApplyRgbTables(WorkingImage(s), size, t);
  } else if (s->imageInfo.BitsPerPixel == 8) {
    DBG(3, "Apply Gamma table\n");
    ApplyGreyTable(WorkingImage(s), size, s->GammaTable_bak[0]);
  }
  const std::chrono::duration<double, std::milli> used = std::chrono::steady_clock::now() - begin;
  DBG(3, "apply gamma table used time:%fms\n", used.count());
}

void ApplyMirrorAndInvert(Kestova_Scanner* s) {
  if (s->val[OPT_MIRROR].w) MirrorImage(WorkingImage(s), &s->imageInfo);
  if (s->val[OPT_INVERT].w) InvertImage(WorkingImage(s), ImageBytes(s->imageInfo));
}
