#include "page_frame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "paper_map.h"

namespace {
// The median of the levels.
int Median(std::vector<BYTE> levels) {
  const auto middle = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2);
  std::nth_element(levels.begin(), middle, levels.end());
  return *middle;
}

// The paper beside a band is read over a strip of a twentieth of an inch,
// at least 8 pixels, so that print that starts right at the band (a line,
// the first letters) is not taken for it.
uint32_t StripFor(WORD dpi) { return std::max<uint32_t>(8, dpi / 20u); }

// Lines of one level as wide as half the page are no band but a page of
// one level.
bool MayBeBand(uint32_t width, uint32_t extent) { return width > 0 && 2 * width < extent; }

// A band is kept out only where the paper beside it does not darken from
// it gradually.
uint32_t BandOrNone(uint32_t width, int band, const std::vector<BYTE>& beside) {
  return DarkensGradually(band, Median(beside)) ? 0 : width;
}

// How many columns from the left (or, with `from_right`, the right) edge
// hold the level of that edge's top pixel all down the page.
uint32_t SideBand(const LumaPlane& p, bool from_right, uint32_t strip) {
  const auto at = [&](uint32_t y, uint32_t k) { return p.Line(y)[from_right ? p.width - 1 - k : k]; };
  const BYTE band = at(0, 0);
  uint32_t width = p.width;
  for (uint32_t y = 0; y < p.height && width > 0; ++y) {
    uint32_t run = 0;
    while (run < width && at(y, run) == band) ++run;
    width = run;
  }
  if (!MayBeBand(width, p.width)) return 0;
  std::vector<BYTE> beside;
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t k = width; k < std::min(p.width, width + strip); ++k) beside.push_back(at(y, k));
  return BandOrNone(width, band, beside);
}

// How many lines from the top (or, with `from_bottom`, the bottom) edge
// hold one level across the page.
uint32_t EndBand(const LumaPlane& p, bool from_bottom, uint32_t strip) {
  const auto line = [&](uint32_t k) { return p.Line(from_bottom ? p.height - 1 - k : k); };
  const BYTE band = line(0)[0];
  const auto uniform = [&](const BYTE* l) { return std::all_of(l, l + p.width, [&](BYTE v) { return v == band; }); };
  uint32_t width = 0;
  while (2 * width < p.height && uniform(line(width))) ++width;
  if (!MayBeBand(width, p.height)) return 0;
  std::vector<BYTE> beside;
  for (uint32_t k = width; k < std::min(p.height, width + strip); ++k)
    beside.insert(beside.end(), line(k), line(k) + p.width);
  return BandOrNone(width, band, beside);
}
}  // namespace

PageFrame FindFillFrame(const LumaPlane& levels, WORD xres, WORD yres) {
  PageFrame f;
  if (levels.width == 0 || levels.height == 0) return f;
  f.left = SideBand(levels, false, StripFor(xres));
  f.right = SideBand(levels, true, StripFor(xres));
  f.top = EndBand(levels, false, StripFor(yres));
  f.bottom = EndBand(levels, true, StripFor(yres));
  // Bands that meet leave no page between them.
  if (f.left + f.right >= levels.width) f.left = f.right = 0;
  if (f.top + f.bottom >= levels.height) f.top = f.bottom = 0;
  return f;
}

bool InsideFrame(const LumaPlane& levels, const PageFrame& frame, LumaPlane* inner) {
  inner->width = levels.width - frame.left - frame.right;
  inner->height = levels.height - frame.top - frame.bottom;
  try {
    inner->levels.resize(static_cast<uint64_t>(inner->width) * inner->height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (uint32_t y = 0; y < inner->height; ++y)
    std::memcpy(inner->levels.data() + static_cast<uint64_t>(y) * inner->width,
                levels.Line(y + frame.top) + frame.left, inner->width);
  return true;
}
