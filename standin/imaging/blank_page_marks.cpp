#include "blank_page_marks.h"

#include <leptonica/allheaders.h>

#include <algorithm>

#include "pix_image.h"

namespace {

// What a punch makes, and how far from the plane's edges (which lie a
// twentieth of the page inside it) a hole can reach, in hundredths of a mm.
// A hole may be cut by the plane's edge, so its box is not checked for
// roundness, only for how much of it the blot fills.
constexpr uint32_t kMinHole = 300, kMaxHole = 1200, kHoleBand = 2500;
constexpr double kMinHoleFill = 0.6;  // a disc fills 0.785 of its box, a cut disc more

struct PixaDeleter {
  void operator()(PIXA* pixa) const { pixaDestroy(&pixa); }
};

// A 1-bpp PIX with the plane's levels below `below` set.
PixPtr MarkMask(const BlankPlane& plane, BYTE below) {
  PixPtr mask(pixCreate(l_int32(plane.width), l_int32(plane.height), 1));
  if (!mask) return mask;
  const l_int32 wpl = pixGetWpl(mask.get());
  l_uint32* data = pixGetData(mask.get());
  for (uint32_t y = 0; y < plane.height; ++y) {
    const BYTE* l = plane.Line(y);
    l_uint32* row = data + uint64_t(y) * wpl;
    for (uint32_t x = 0; x < plane.width; ++x)
      if (l[x] < below) SET_DATA_BIT(row, x);
  }
  return mask;
}

bool IsHole(l_int32 x, l_int32 y, l_int32 w, l_int32 h, l_int32 pixels, const BlankPlane& plane) {
  const l_int32 least = l_int32(PlanePixels(kMinHole)), most = l_int32(PlanePixels(kMaxHole));
  if (w < least || h < least || w > most || h > most) return false;
  if (pixels < kMinHoleFill * w * h) return false;
  const l_int32 band = l_int32(PlanePixels(kHoleBand));
  const l_int32 pw = l_int32(plane.width), ph = l_int32(plane.height);
  return x < band || y < band || pw - (x + w) < band || ph - (y + h) < band;
}

// Paints the set pixels of `blot` (whose box starts at x, y) as paper.
void Erase(BlankPlane* plane, PIX* blot, l_int32 x, l_int32 y) {
  const l_int32 w = pixGetWidth(blot), h = pixGetHeight(blot);
  for (l_int32 j = 0; j < h; ++j)
    for (l_int32 i = 0; i < w; ++i) {
      l_uint32 bit = 0;
      pixGetPixel(blot, i, j, &bit);
      if (bit) plane->Line(uint32_t(y + j))[x + i] = kPlanePaper;
    }
}

}  // namespace

uint32_t PlanePixels(uint32_t hundredths_mm) { return uint32_t((uint64_t(hundredths_mm) * kBlankPlaneDpi + 1270) / 2540); }

bool WritingPixels(BlankPlane* plane, const MarkRule& rule, uint64_t* ink) {
  *ink = 0;
  PixPtr mask = MarkMask(*plane, rule.below);
  if (!mask) return false;
  PIXA* raw = nullptr;
  BOXA* boxes = pixConnComp(mask.get(), &raw, 8);
  boxaDestroy(&boxes);
  if (!raw) return false;
  std::unique_ptr<PIXA, PixaDeleter> marks(raw);
  const l_int32 n = pixaGetCount(raw);
  for (l_int32 i = 0; i < n; ++i) {
    l_int32 x, y, w, h, pixels = 0;
    pixaGetBoxGeometry(raw, i, &x, &y, &w, &h);
    PIX* blot = pixaGetPix(raw, i, L_CLONE);
    pixCountPixels(blot, &pixels, nullptr);
    const bool speck = uint32_t(std::max(w, h)) < rule.speck;
    if (speck || IsHole(x, y, w, h, pixels, *plane)) {
      if (rule.erase) Erase(plane, blot, x, y);
    } else {
      *ink += uint64_t(pixels);
    }
    pixDestroy(&blot);
  }
  return true;
}
