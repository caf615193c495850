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

PIX* GreyCopy(PIX* page) {
  switch (pixGetDepth(page)) {
    case 1:
      return pixConvert1To8(nullptr, page, 255, 0);
    case 8:
      return pixCopy(nullptr, page);
    case 32:
      return pixConvertRGBToLuminance(page);
    default:
      return nullptr;
  }
}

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

// Mean colour (or grey) of the page in the ring of `ring` pixels around the
// grown blot; false when the ring is empty.
bool RingColour(PIX* page, PIX* grown, l_int32 x0, l_int32 y0, uint32_t* colour) {
  const l_int32 gw = pixGetWidth(grown), gh = pixGetHeight(grown);
  const int depth = pixGetDepth(page);
  int64_t sum[3] = {0, 0, 0}, count = 0;
  for (l_int32 y = 0; y < gh; ++y)
    for (l_int32 x = 0; x < gw; ++x) {
      l_uint32 in_blot = 0, v = 0;
      pixGetPixel(grown, x, y, &in_blot);
      if (in_blot || pixGetPixel(page, x0 + x, y0 + y, &v) != 0) continue;
      if (depth == 32) {
        l_int32 r, g, b;
        extractRGBValues(v, &r, &g, &b);
        sum[0] += r, sum[1] += g, sum[2] += b;
      } else {
        sum[0] += v;
      }
      ++count;
    }
  if (count == 0) return false;
  if (depth == 32)
    composeRGBPixel(static_cast<l_int32>(sum[0] / count), static_cast<l_int32>(sum[1] / count),
                    static_cast<l_int32>(sum[2] / count), colour);
  else
    *colour = static_cast<uint32_t>((2 * sum[0] + count) / (2 * count));  // 1 bit: the majority
  return true;
}

// Paints the blot, grown by its rim, in the colour of the paper around it.
bool FillHole(PIX* page, BOX* box, PIX* blot, int ring) {
  l_int32 x, y, bw, bh;
  boxGetGeometry(box, &x, &y, &bw, &bh);
  const int margin = kRim + ring;
  PixPtr grown(pixCreate(bw + 2 * margin, bh + 2 * margin, 1));
  if (!grown) return false;
  pixRasterop(grown.get(), margin, margin, bw, bh, PIX_SRC, blot, 0, 0);
  PixPtr rimmed(pixDilateBrick(nullptr, grown.get(), 2 * kRim + 1, 2 * kRim + 1));
  if (!rimmed) return false;
  const l_int32 x0 = x - margin, y0 = y - margin;
  uint32_t colour = 0;
  if (!RingColour(page, rimmed.get(), x0, y0, &colour)) return false;
  for (l_int32 gy = 0; gy < pixGetHeight(rimmed.get()); ++gy)
    for (l_int32 gx = 0; gx < pixGetWidth(rimmed.get()); ++gx) {
      l_uint32 in_blot = 0;
      pixGetPixel(rimmed.get(), gx, gy, &in_blot);
      const l_int32 px = x0 + gx, py = y0 + gy;
      if (in_blot && px >= 0 && py >= 0 && px < pixGetWidth(page) && py < pixGetHeight(page))
        pixSetPixel(page, px, py, colour);
    }
  return true;
}
}  // namespace

int FillPunchHoles(PIX* page, const HoleSearch& search) {
  if (search.xres <= 0 || search.yres <= 0) return -1;
  PixPtr grey(GreyCopy(page));
  if (!grey) return -1;
  const int paper = PaperLevel(grey.get());
  if (std::abs(paper - search.backing) < kMinContrast) return 0;  // holes would not show
  PixPtr mask(BackingMask(grey.get(), search.backing, paper, search));
  if (!mask) return -1;
  PIXA* blots = nullptr;
  BOXA* boxes = pixConnComp(mask.get(), &blots, 8);
  if (!boxes) return -1;
  const int ring = std::max(2, Pixels(100, search.xres));  // a millimetre of paper around the hole
  const l_int32 w = pixGetWidth(page), h = pixGetHeight(page);
  int filled = 0;
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    BOX* box = boxaGetBox(boxes, i, L_CLONE);
    PIX* blot = pixaGetPix(blots, i, L_CLONE);
    if (LooksLikeHole(box, blot, w, h, search) && FillHole(page, box, blot, ring)) ++filled;
    pixDestroy(&blot);
    boxDestroy(&box);
  }
  pixaDestroy(&blots);
  boxaDestroy(&boxes);
  return filled;
}
