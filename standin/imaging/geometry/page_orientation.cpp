#include "page_orientation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/line_sums.h"
#include "luma_plane.h"

namespace {
// Text is read at 300 ppi ("Quick": 150 ppi); pages at other resolutions
// are scaled to it first.
constexpr int kQuickDpi = 150;
constexpr int kFullDpi = 300;
// Ink: clearly darker than paper.
constexpr int kInkThreshold = 128;
// The gaps between lines must be this much more frequent one way than the
// other before the lines count as running that way.
constexpr double kDirectionRatio = 2.0;
constexpr double kLeastGapShare = 0.05;
// Latin text has more ascenders than descenders: the ink above the lines'
// x-height band must outweigh the ink below by this much (or the other
// way round) for a decision.
constexpr double kUpDownRatio = 1.3;
// Fewer text lines than this tell nothing.
constexpr int kLeastLines = 3;

// Leptonica has a text orientation detector (pixOrientDetect), but its
// hit-miss elements are sized for one text size and it fails on larger
// type; the measures below (line direction from projection profiles,
// ascender against descender ink per line) are our own and take any size
// of text that reaches a few lines.

// Ink at 1/factor of the page's size: a block is ink when its mean level
// is. Leptonica reduces grey and binary images but has no step from a
// colour page to reduced ink; one pass of our own spares the full-size
// grey copy. The lines of a block are first added up byte by byte, and
// the luma is taken once a block from those sums (a block of at most 257
// lines cannot overflow their 16 bits): 1000 x luma of a block is
// 299 R + 587 G + 114 B of its sums (LumaOf without its rounding), so no
// division is needed.
PixPtr ReducedInk(const PageImage& page, uint32_t factor) {
  const uint32_t w = page.width / factor, h = page.height / factor;
  if (w == 0 || h == 0 || factor > 257) return nullptr;
  PixPtr ink(pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 1));
  if (!ink) return nullptr;
  const uint32_t channels = page.bits == 24 ? 3 : 1;
  const size_t used = size_t{w} * factor * channels;  // bytes of a line inside whole blocks
  std::vector<uint16_t> columns(used);
  std::vector<BYTE> levels(page.bits == 1 ? page.width : 0);
  const uint64_t limit = uint64_t{kInkThreshold} * 1000u * factor * factor;
  l_uint32* data = pixGetData(ink.get());
  const l_int32 wpl = pixGetWpl(ink.get());
  for (uint32_t ry = 0; ry < h; ++ry) {
    l_uint32* line = data + static_cast<int64_t>(ry) * wpl;
    if (factor == 1 && page.bits == 24) {
      // Unreduced: the pixels' own sums.
      const BYTE* l = page.Line(ry);
      for (uint32_t x = 0; x < w; ++x, l += 3)
        if (299u * l[0] + 587u * l[1] + 114u * l[2] < limit) SET_DATA_BIT(line, x);
      continue;
    }
    for (uint32_t k = 0; k < factor; ++k) {
      const uint32_t y = ry * factor + k;
      const BYTE* l = page.Line(y);
      if (page.bits == 1) {
        LumaLine(page, y, levels.data());
        l = levels.data();
      }
      AddLineToSums(l, used, k == 0, columns.data());
    }
    const uint16_t* c = columns.data();
    for (uint32_t x = 0; x < w; ++x) {
      uint64_t sum;
      if (channels == 3) {
        uint32_t r = 0, g = 0, b = 0;
        for (uint32_t k = 0; k < factor; ++k, c += 3) r += c[0], g += c[1], b += c[2];
        sum = 299u * uint64_t{r} + 587u * uint64_t{g} + 114u * uint64_t{b};
      } else {
        uint32_t v = 0;
        for (uint32_t k = 0; k < factor; ++k) v += *c++;
        sum = 1000u * uint64_t{v};
      }
      if (sum < limit) SET_DATA_BIT(line, x);
    }
  }
  return ink;
}

// Ink of the page at about `target_dpi`: reduced by a whole factor where
// one comes close enough, else scaled from the grey page.
PixPtr InkImage(const PageImage& page, int dpi, int target_dpi) {
  const bool near = dpi <= 0 || (dpi >= target_dpi * 3 / 4 && dpi <= target_dpi * 4 / 3);
  if (near && page.bits == 1) return PixFromPage(page);
  const int factor = dpi > 0 ? (dpi + target_dpi / 2) / target_dpi : 1;
  if (near || (factor >= 2 && dpi / factor >= target_dpi * 3 / 4 && dpi / factor <= target_dpi * 4 / 3))
    return ReducedInk(page, near ? 1 : static_cast<uint32_t>(factor));
  PixPtr grey = GreyPixFromPage(page);
  if (!grey) return nullptr;
  const float f = static_cast<float>(target_dpi) / dpi;
  PixPtr scaled(pixScale(grey.get(), f, f));
  if (!scaled) return nullptr;
  return PixPtr(pixThresholdToBinary(scaled.get(), kInkThreshold));
}

// The ink's parts that may be letters: smaller than half an inch both
// ways (pictures and rules are no text) and more than a speck, taken in
// one pass over the parts.
PixPtr TextImage(const PageImage& page, int dpi, int target_dpi) {
  PixPtr ink = InkImage(page, dpi, target_dpi);
  if (!ink) return nullptr;
  const int limit = std::max(8, target_dpi / 2);
  PIXA* parts = nullptr;
  BOXA* boxes = pixConnComp(ink.get(), &parts, 8);
  PixPtr text(pixCreateTemplate(ink.get()));
  const bool ok = boxes && parts && text;
  for (l_int32 i = 0; ok && i < boxaGetCount(boxes); ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    if (w >= limit || h >= limit || (w < 2 && h < 2)) continue;
    PIX* part = pixaGetPix(parts, i, L_CLONE);
    if (part) pixRasterop(text.get(), x, y, w, h, PIX_SRC | PIX_DST, part, 0, 0);
    pixDestroy(&part);
  }
  boxaDestroy(&boxes);
  pixaDestroy(&parts);
  return ok ? std::move(text) : nullptr;
}

// Set pixels a row or a column. Leptonica counts a column pixel by pixel;
// here only the set bits of each word are visited (text is mostly paper).
std::vector<double> Profile(PIX* pix, bool rows) {
  const l_int32 w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  std::vector<double> p(static_cast<size_t>(rows ? h : w), 0.0);
  const l_uint32 last_word = w % 32 ? ~0u << (32 - w % 32) : ~0u;
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 word = 0; word < wpl; ++word) {
      l_uint32 bits = word == wpl - 1 ? line[word] & last_word : line[word];
      if (!bits) continue;
      if (rows) {
        p[static_cast<size_t>(y)] += __builtin_popcount(bits);
        continue;
      }
      while (bits) {
        const int b = __builtin_clz(bits);
        p[static_cast<size_t>(word * 32 + b)] += 1;
        bits &= ~(0x80000000u >> b);
      }
    }
  }
  return p;
}

// The share of a profile's rows (or columns) inside the ink's extent that
// hold next to no ink: the gaps between text lines make many across the
// lines' direction and hardly any along it.
double GapShare(const std::vector<double>& p) {
  const double peak = p.empty() ? 0 : *std::max_element(p.begin(), p.end());
  size_t first = 0, last = p.size();
  while (first < last && p[first] <= 0) ++first;
  while (last > first && p[last - 1] <= 0) --last;
  if (last - first < 2) return 0;
  size_t gaps = 0;
  for (size_t i = first; i < last; ++i) gaps += p[i] <= peak * 0.03;
  return static_cast<double>(gaps) / static_cast<double>(last - first);
}

// How a band of rows reads along its length: the parts it falls into
// (runs of columns with ink, parted by columns with none) and the columns
// from its first ink to its last.
struct Along {
  int parts = 0;
  int64_t length = 0;
};
Along AlongBand(PIX* pix, size_t top, size_t bottom) {
  const l_int32 w = pixGetWidth(pix), wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  std::vector<l_uint32> columns(static_cast<size_t>(wpl), 0);
  for (size_t y = top; y < bottom; ++y) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 word = 0; word < wpl; ++word) columns[static_cast<size_t>(word)] |= line[word];
  }
  Along a;
  int64_t first = -1, last = -1;
  bool inked = false;
  for (l_int32 x = 0; x < w; ++x) {
    const bool ink = (columns[static_cast<size_t>(x / 32)] >> (31 - x % 32)) & 1u;
    if (ink && !inked) ++a.parts;
    if (ink) last = x, first = first < 0 ? x : first;
    inked = ink;
  }
  a.length = first < 0 ? 0 : last - first + 1;
  return a;
}

// A line of text holds a few words or letters apart and runs far longer
// than it is high. A single line read the other way (its letters standing
// as bands across it), a letter of a heading or a blot of a picture is no
// line: on a page of little text they would outnumber the lines.
constexpr int kLeastParts = 3;
constexpr int64_t kLeastLengthPerHeight = 3;

// Ink above and below the x-height band of every text line of a row
// profile; lines are runs of rows with ink, the band the rows of a line
// with at least 40 % of its densest row.
struct UpDown {
  double above = 0, below = 0;
  int lines = 0;
};
UpDown AscendersAndDescenders(PIX* text, const std::vector<double>& p) {
  UpDown r;
  const double peak = p.empty() ? 0 : *std::max_element(p.begin(), p.end());
  const double floor = std::max(1.0, peak * 0.03);
  size_t y = 0;
  while (y < p.size()) {
    if (p[y] < floor) {
      ++y;
      continue;
    }
    const size_t top = y;
    while (y < p.size() && p[y] >= floor) ++y;
    const size_t bottom = y;  // exclusive
    if (bottom - top < 4) continue;
    const Along along = AlongBand(text, top, bottom);
    if (along.parts < kLeastParts || along.length < kLeastLengthPerHeight * static_cast<int64_t>(bottom - top))
      continue;
    const double dense = *std::max_element(p.begin() + top, p.begin() + bottom);
    size_t core_top = top, core_bottom = bottom;
    while (p[core_top] < dense * 0.4) ++core_top;
    while (p[core_bottom - 1] < dense * 0.4) --core_bottom;
    for (size_t i = top; i < core_top; ++i) r.above += p[i];
    for (size_t i = core_bottom; i < bottom; ++i) r.below += p[i];
    ++r.lines;
  }
  return r;
}

// 1: upright, -1: upside down, 0: cannot tell (lines run across `text`).
int UprightOrNot(PIX* text) {
  const UpDown u = AscendersAndDescenders(text, Profile(text, true));
  if (u.lines < kLeastLines) return 0;
  if (u.above > kUpDownRatio * u.below) return 1;
  if (u.below > kUpDownRatio * u.above) return -1;
  return 0;
}
}  // namespace

bool OrientationModeOf(BYTE ao_mode, OrientationMode* mode) {
  switch (ao_mode) {
    case 0:
      *mode = OrientationMode::kQuick;
      return true;
    case 1:
      *mode = OrientationMode::kFullText;
      return true;
    case 6:
      *mode = OrientationMode::kComplexity;
      return true;
    default:
      return false;
  }
}

int OrientationDpi(OrientationMode mode) { return mode == OrientationMode::kQuick ? kQuickDpi : kFullDpi; }

Orientation DetectOrientation(const PageImage& page, int dpi, OrientationMode mode) {
  Orientation result;
  const int target = OrientationDpi(mode);
  PixPtr text = TextImage(page, dpi, target);
  if (!text) return result;
  // Gaps between the rows: lines run across; between the columns: down.
  const double across = GapShare(Profile(text.get(), true));
  const double down = GapShare(Profile(text.get(), false));
  if (across > kDirectionRatio * down + kLeastGapShare) {
    const int up = UprightOrNot(text.get());
    result.known = up != 0;
    result.clockwise_quarters = up < 0 ? 2 : 0;
  } else if (down > kDirectionRatio * across + kLeastGapShare) {
    // Lines run down the page: turned a quarter clockwise they run across.
    PixPtr turned(pixRotateOrth(text.get(), 1));
    if (!turned) return result;
    const int up = UprightOrNot(turned.get());
    result.known = up != 0;
    result.clockwise_quarters = up > 0 ? 1 : 3;
  }
  return result;
}

PixPtr TurnQuarters(PIX* pix, int clockwise_quarters) {
  return PixPtr(pixRotateOrth(pix, ((clockwise_quarters % 4) + 4) % 4));
}
