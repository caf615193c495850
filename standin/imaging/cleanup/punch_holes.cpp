#include "punch_holes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pix_image.h"

namespace {
// Sizes in hundredths of a millimetre: what a punch makes, and how far from
// an edge a hole's centre can lie.
constexpr int kMinHole = 300, kMaxHole = 1200, kEdgeBand = 3000;
constexpr int kMinContrast = 48;   // backing and paper must differ by this much
constexpr double kMinFill = 0.62;  // a disc fills 0.785 of its box, a square all
constexpr double kMaxAspect = 1.4;
constexpr int kRim = 2;            // pixels beyond the blot that are filled too (its shaded rim)

int Pixels(int hundredths_mm, int dpi) { return static_cast<int>(static_cast<int64_t>(hundredths_mm) * dpi / 2540); }

// The most frequent grey of the page: the paper.
int PaperLevel(PIX* grey) {
  NUMA* histogram = pixGetGrayHistogram(grey, 4);
  if (!histogram) return 255;
  l_float32 peak = 0;
  l_int32 level = 255;
  numaGetMax(histogram, &peak, &level);
  numaDestroy(&histogram);
  return level;
}

// Pixels nearer the backing's grey than the paper's, inside the bands along
// the edges.
PIX* BackingMask(PIX* grey, int backing, int paper, const HoleSearch& s) {
  const int middle = (backing + paper + 1) / 2;
  PIX* mask = pixThresholdToBinary(grey, middle);  // set below the middle
  if (!mask) return nullptr;
  if (backing > paper) pixInvert(mask, mask);
  const int bx = Pixels(kEdgeBand, s.xres), by = Pixels(kEdgeBand, s.yres);
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  if (w > 2 * bx && h > 2 * by) pixRasterop(mask, bx, by, w - 2 * bx, h - 2 * by, PIX_CLR, nullptr, 0, 0);
  return mask;
}

bool LooksLikeHole(BOX* box, PIX* blot, l_int32 w, l_int32 h, const HoleSearch& s) {
  l_int32 x, y, bw, bh;
  boxGetGeometry(box, &x, &y, &bw, &bh);
  if (x <= 0 || y <= 0 || x + bw >= w || y + bh >= h) return false;  // cut by the page edge
  const int min_w = Pixels(kMinHole, s.xres), max_w = Pixels(kMaxHole, s.xres);
  const int min_h = Pixels(kMinHole, s.yres), max_h = Pixels(kMaxHole, s.yres);
  if (bw < min_w || bw > max_w || bh < min_h || bh > max_h) return false;
  // Compare the sides in millimetres, whatever the two resolutions.
  const double aspect = (static_cast<double>(bw) * s.yres) / (static_cast<double>(bh) * s.xres);
  if (aspect > kMaxAspect || aspect < 1.0 / kMaxAspect) return false;
  l_int32 area = 0;
  pixCountPixels(blot, &area, nullptr);
  return area >= kMinFill * bw * bh;
}

// A pixel of a packed page as up to three levels (1 bit: 0 or 255).
int Get(const PackedView& page, uint32_t x, uint32_t y, int c[3]) {
  const BYTE* line = page.Line(y);
  if (page.bits == 24) {
    c[0] = line[3 * x], c[1] = line[3 * x + 1], c[2] = line[3 * x + 2];
    return 3;
  }
  c[0] = page.bits == 8 ? line[x] : ((line[x / 8] & (0x80u >> (x % 8))) ? 255 : 0);
  return 1;
}

void Set(PackedView* page, uint32_t x, uint32_t y, const int c[3]) {
  BYTE* line = page->Line(y);
  if (page->bits == 24) {
    line[3 * x] = static_cast<BYTE>(c[0]), line[3 * x + 1] = static_cast<BYTE>(c[1]);
    line[3 * x + 2] = static_cast<BYTE>(c[2]);
  } else if (page->bits == 8) {
    line[x] = static_cast<BYTE>(c[0]);
  } else if (c[0] >= 128) {
    line[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
  } else {
    line[x / 8] &= static_cast<BYTE>(~(0x80u >> (x % 8)));
  }
}

// Calls visit(x, y, in_hole) for every pixel of the hole's frame that lies
// on the page.
template <class Visit>
void ForFrame(const PackedView& page, const PunchHole& hole, Visit visit) {
  const l_int32 w = pixGetWidth(hole.mask.get()), h = pixGetHeight(hole.mask.get());
  for (l_int32 my = 0; my < h; ++my)
    for (l_int32 mx = 0; mx < w; ++mx) {
      const l_int32 x = hole.x + mx, y = hole.y + my;
      if (x < 0 || y < 0 || x >= static_cast<l_int32>(page.width) || y >= static_cast<l_int32>(page.height)) continue;
      l_uint32 in_hole = 0;
      pixGetPixel(hole.mask.get(), mx, my, &in_hole);
      visit(static_cast<uint32_t>(x), static_cast<uint32_t>(y), in_hole != 0);
    }
}

void FillHole(PackedView* page, const PunchHole& hole) {
  int64_t sum[3] = {0, 0, 0}, count = 0;
  ForFrame(*page, hole, [&](uint32_t x, uint32_t y, bool in_hole) {
    if (in_hole) return;
    int c[3];
    const int n = Get(*page, x, y, c);
    for (int i = 0; i < n; ++i) sum[i] += c[i];
    ++count;
  });
  if (count == 0) return;
  int colour[3];
  for (int i = 0; i < 3; ++i) colour[i] = static_cast<int>((sum[i] + count / 2) / count);
  ForFrame(*page, hole, [&](uint32_t x, uint32_t y, bool in_hole) {
    if (in_hole) Set(page, x, y, colour);
  });
}

// The hole's mask at the page's size, grown by its rim, framed by
// `margin` pixels.
PixPtr HoleMask(PIX* blot, int scale, int margin) {
  PixPtr full(scale == 2 ? pixExpandBinaryPower2(blot, 2) : pixClone(blot));
  if (!full) return nullptr;
  const l_int32 bw = pixGetWidth(full.get()), bh = pixGetHeight(full.get());
  PixPtr framed(pixCreate(bw + 2 * margin, bh + 2 * margin, 1));
  if (!framed) return nullptr;
  pixRasterop(framed.get(), margin, margin, bw, bh, PIX_SRC, full.get(), 0, 0);
  return PixPtr(pixDilateBrick(nullptr, framed.get(), 2 * kRim + 1, 2 * kRim + 1));
}
}  // namespace

bool FindPunchHoles(PIX* grey, int scale, const HoleSearch& page_search, std::vector<PunchHole>* holes) {
  if (page_search.xres < scale || page_search.yres < scale || pixGetDepth(grey) != 8) return false;
  const HoleSearch search{page_search.backing, page_search.xres / scale, page_search.yres / scale};
  const int paper = PaperLevel(grey);
  if (std::abs(paper - search.backing) < kMinContrast) return true;  // holes would not show
  PixPtr mask(BackingMask(grey, search.backing, paper, search));
  if (!mask) return false;
  PIXA* blots = nullptr;
  BOXA* boxes = pixConnComp(mask.get(), &blots, 8);
  if (!boxes) return false;
  // A millimetre of paper around the hole gives its colour.
  const int margin = kRim + std::max(2, Pixels(100, page_search.xres));
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey);
  bool ok = true;
  for (l_int32 i = 0; i < boxaGetCount(boxes) && ok; ++i) {
    BOX* box = boxaGetBox(boxes, i, L_CLONE);
    PIX* blot = pixaGetPix(blots, i, L_CLONE);
    if (LooksLikeHole(box, blot, w, h, search)) {
      l_int32 x, y;
      boxGetGeometry(box, &x, &y, nullptr, nullptr);
      PunchHole hole{x * scale - margin, y * scale - margin, HoleMask(blot, scale, margin)};
      ok = hole.mask != nullptr;
      if (ok) holes->push_back(std::move(hole));
    }
    pixDestroy(&blot);
    boxDestroy(&box);
  }
  pixaDestroy(&blots);
  boxaDestroy(&boxes);
  return ok;
}

void FillPunchHoles(PackedView* page, const std::vector<PunchHole>& holes) {
  for (const PunchHole& hole : holes) FillHole(page, hole);
}
