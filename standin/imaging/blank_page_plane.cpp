#include "blank_page_plane.h"

#include <algorithm>

#include "luma_plane.h"

namespace {

constexpr uint32_t kReferenceDpi = kBlankPlaneDpi;
// A page described at less is taken as this (an eighth of the reference),
// so that an odd resolution cannot ask for an enormous copy.
constexpr uint32_t kLeastDpi = kReferenceDpi / 8;
// The copy is refused beyond this many bytes.
constexpr uint64_t kMostPlaneBytes = uint64_t(1) << 31;
// Levels this close below the paper's are the paper's own shading and noise.
constexpr int kPaperSpread = 48;
// Paper is no darker than this.
constexpr int kLightest = 128;

// The commonest light level inside [x0, x1) x [y0, y1): the paper; white
// when nothing there is light.
int PaperLevel(const PageImage& page, std::vector<BYTE>& line, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  uint64_t count[256] = {};
  for (uint32_t y = y0; y < y1; ++y) {
    LumaLine(page, y, line.data());
    for (uint32_t x = x0; x < x1; ++x) ++count[line[x]];
  }
  const uint64_t* paper = std::max_element(count + kLightest, count + 256);
  return *paper ? int(paper - count) : 255;
}

// Source span [first, end) that reference pixel i covers at `dpi`; never empty.
void Span(uint32_t i, uint32_t dpi, uint32_t limit, uint32_t* first, uint32_t* end) {
  *first = std::min<uint32_t>(uint32_t(uint64_t(i) * dpi / kReferenceDpi), limit - 1);
  *end = std::clamp<uint32_t>(uint32_t(uint64_t(i + 1) * dpi / kReferenceDpi), *first + 1, limit);
}

}  // namespace

// Every level is averaged over the source pixels it covers, then measured
// against the paper.
bool MakeBlankPlane(const PageImage& page, const NIDATA* ni, BlankPlane* out) {
  std::vector<BYTE> line(page.width);
  const uint32_t mx = page.width / 20, my = page.height / 20;
  const uint32_t w = page.width - 2 * mx, h = page.height - 2 * my;
  const uint32_t xdpi = std::max<uint32_t>(kLeastDpi, ni->InImage.XRes ? ni->InImage.XRes : kReferenceDpi);
  const uint32_t ydpi = std::max<uint32_t>(kLeastDpi, ni->InImage.YRes ? ni->InImage.YRes : xdpi);
  const uint64_t width = std::max<uint64_t>(1, uint64_t(w) * kReferenceDpi / xdpi);
  const uint64_t height = std::max<uint64_t>(1, uint64_t(h) * kReferenceDpi / ydpi);
  if (width * height > kMostPlaneBytes) return false;
  const int paper = std::max(1, PaperLevel(page, line, mx, my, mx + w, my + h));
  out->width = uint32_t(width), out->height = uint32_t(height);
  out->levels.assign(width * height, kPlanePaper);
  std::vector<uint32_t> sums(out->width);
  std::vector<uint32_t> xFirst(out->width), xEnd(out->width);
  for (uint32_t x = 0; x < out->width; ++x) Span(x, xdpi, w, &xFirst[x], &xEnd[x]);
  for (uint32_t y = 0; y < out->height; ++y) {
    uint32_t yFirst, yEnd;
    Span(y, ydpi, h, &yFirst, &yEnd);
    std::fill(sums.begin(), sums.end(), 0);
    for (uint32_t sy = yFirst; sy < yEnd; ++sy) {
      LumaLine(page, my + sy, line.data());
      const BYTE* inner = line.data() + mx;
      for (uint32_t x = 0; x < out->width; ++x)
        for (uint32_t sx = xFirst[x]; sx < xEnd[x]; ++sx) sums[x] += inner[sx];
    }
    BYTE* o = out->Line(y);
    for (uint32_t x = 0; x < out->width; ++x) {
      const int v = int(sums[x] / ((xEnd[x] - xFirst[x]) * (yEnd - yFirst)));
      o[x] = v >= paper - kPaperSpread ? kPlanePaper : BYTE(std::min(254, v * 255 / paper));
    }
  }
  return true;
}
