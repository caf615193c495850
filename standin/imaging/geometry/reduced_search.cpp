#include "reduced_search.h"

#include <algorithm>
#include <vector>

namespace {
// The reduced copy stands for about this many pixels an inch.
constexpr int kReducedDpi = 75;
constexpr int kMostFactor = 8;
// A reduced copy smaller than this each way would lose the documents.
constexpr int kLeastReducedSide = 48;
// The band around a coarse document's edge in which the fine mask is
// measured: one reduced pixel outward (a block that the document covers
// only in part may still match the background), two inward.
constexpr int kBandOut = 1;
constexpr int kBandIn = 2;

BYTE LevelAt(const PageImage& page, const BYTE* line, uint32_t x) {
  if (page.bits == 24) return LumaOf(line + 3u * x);
  if (page.bits == 8) return line[x];
  return (line[x / 8] & (0x80u >> (x % 8))) ? 255 : 0;
}

struct Region {
  int x0, y0, w, h;  // on the page
};

// The band of the coarse document (reduced mask padded by kBandOut and
// grown by it, less the mask shrunk by kBandIn), at full resolution over
// `r`; `inside` gets the part that lies wholly inside the document.
bool Band(PIX* coarse, int factor, const Region& r, int origin_x, int origin_y, PixPtr* band, PixPtr* inside) {
  PixPtr padded(pixAddBorder(coarse, kBandOut, 0));
  if (!padded) return false;
  // Ink as dark as the backing leaves holes in the coarse mask; inside the
  // document they are no edge.
  PixPtr solid(pixHolesByFilling(padded.get(), 4));
  if (!solid) return false;
  pixOr(solid.get(), solid.get(), padded.get());
  PixPtr outer(pixDilateBrick(nullptr, padded.get(), 2 * kBandOut + 1, 2 * kBandOut + 1));
  PixPtr inner(pixErodeBrick(nullptr, solid.get(), 2 * kBandIn + 1, 2 * kBandIn + 1));
  if (!outer || !inner) return false;
  PixPtr outer_full(pixExpandReplicate(outer.get(), factor));
  PixPtr inner_full(pixExpandReplicate(inner.get(), factor));
  band->reset(pixCreate(r.w, r.h, 1));
  inside->reset(pixCreate(r.w, r.h, 1));
  if (!outer_full || !inner_full || !*band || !*inside) return false;
  const int sx = r.x0 - origin_x, sy = r.y0 - origin_y;
  pixRasterop(band->get(), 0, 0, r.w, r.h, PIX_SRC, outer_full.get(), sx, sy);
  pixRasterop(inside->get(), 0, 0, r.w, r.h, PIX_SRC, inner_full.get(), sx, sy);
  pixSubtract(band->get(), band->get(), inside->get());
  return true;
}

// Sets the band's pixels whose page level differs from the background.
void Threshold(const PageImage& page, int background, const Region& r, PIX* band) {
  const l_int32 wpl = pixGetWpl(band);
  l_uint32* data = pixGetData(band);
  for (int y = 0; y < r.h; ++y) {
    l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    const BYTE* src = page.Line(static_cast<uint32_t>(r.y0 + y));
    for (l_int32 word = 0; word < wpl; ++word) {
      l_uint32 bits = line[word];
      if (!bits) continue;
      l_uint32 kept = 0;
      for (int b = 0; b < 32; ++b) {
        const l_uint32 bit = 0x80000000u >> b;
        if (!(bits & bit)) continue;
        const uint32_t x = static_cast<uint32_t>(r.x0 + word * 32 + b);
        if (DiffersFromBackground(LevelAt(page, src, x), background)) kept |= bit;
      }
      line[word] = kept;
    }
  }
}
}  // namespace

int ReductionFactor(const PageImage& page, int dpi) {
  const int factor = std::min(kMostFactor, dpi / kReducedDpi);
  if (factor < 2) return 1;
  if (page.width / static_cast<uint32_t>(factor) < kLeastReducedSide ||
      page.height / static_cast<uint32_t>(factor) < kLeastReducedSide)
    return 1;
  return factor;
}

PixPtr ReducedGreyPix(const PageImage& page, int factor) {
  const uint32_t f = static_cast<uint32_t>(factor);
  const uint32_t w = (page.width + f - 1) / f, h = (page.height + f - 1) / f;
  PixPtr pix(pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 8));
  if (!pix) return nullptr;
  // Two samples across a block on one of its lines are enough to tell
  // paper from backing.
  const uint32_t step = std::max(1u, f / 2);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (uint32_t ry = 0; ry < h; ++ry) {
    // The block's middle line.
    const BYTE* line = page.Line(ry * f + (std::min(page.height, ry * f + f) - ry * f) / 2);
    l_uint32* out = data + static_cast<int64_t>(ry) * wpl;
    for (uint32_t bx = 0; bx < w; ++bx) {
      uint32_t sum = 0, count = 0;
      for (uint32_t x = bx * f; x < std::min(page.width, bx * f + f); x += step, ++count) sum += LevelAt(page, line, x);
      SET_DATA_BYTE(out, bx, (sum + count / 2) / count);
    }
  }
  return pix;
}

bool FineDocumentPart(const PageImage& page, int background, int speck, int factor, const DocumentPart& coarse,
                      DocumentPart* fine) {
  // The coarse box with the band's margin, on the page.
  const int origin_x = (coarse.x - kBandOut) * factor, origin_y = (coarse.y - kBandOut) * factor;
  const int end_x = (coarse.x + coarse.w + kBandOut) * factor, end_y = (coarse.y + coarse.h + kBandOut) * factor;
  Region r;
  r.x0 = std::max(0, origin_x);
  r.y0 = std::max(0, origin_y);
  r.w = std::min(static_cast<int>(page.width), end_x) - r.x0;
  r.h = std::min(static_cast<int>(page.height), end_y) - r.y0;
  if (r.w <= 0 || r.h <= 0) return false;
  PixPtr band, inside;
  if (!Band(coarse.mask.get(), factor, r, origin_x, origin_y, &band, &inside)) return false;
  Threshold(page, background, r, band.get());
  // Thin streaks down the page and specks near the edge are no document,
  // as in DocumentMask.
  PixPtr open(pixOpenBrick(nullptr, band.get(), 3, 1));
  if (!open) return false;
  PixPtr kept(pixSelectBySize(open.get(), speck, speck, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr));
  if (!kept) return false;
  pixOr(kept.get(), kept.get(), inside.get());
  PIX* clipped = nullptr;
  BOX* box = nullptr;
  if (pixClipToForeground(kept.get(), &clipped, &box) != 0 || !clipped || !box) {
    pixDestroy(&clipped);
    boxDestroy(&box);
    return false;
  }
  boxGetGeometry(box, &fine->x, &fine->y, &fine->w, &fine->h);
  boxDestroy(&box);
  fine->x += r.x0;
  fine->y += r.y0;
  fine->mask.reset(clipped);
  return true;
}
