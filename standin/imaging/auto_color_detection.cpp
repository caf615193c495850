// AutoColorDetection: tells a colour page from a black-and-white or grey
// one. A pixel is coloured when its channels differ from each other by
// more than a margin; the page is colour when enough of its pixels are.
// The sensitivity (`ACThreshold`, 1 to 99) sets both: the higher it is, the
// paler the colour and the smaller its share that make a colour page. With
// "ignore paper colour" the paper's own tint (that of the most frequent
// colour of the page) does not count as colour either, so that tinted
// paper alone does not make a colour page. Detail -1001: the page is not
// colour.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "imaging_interface.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr long kNotColour = -1001;
constexpr WORD kIgnorePaperColour = 0x4000;
// The chroma margin at the default sensitivity, and how it moves with it.
constexpr int kDefaultSensitivity = 37;
constexpr int kDefaultChromaMargin = 40;

struct Tint {
  int rg = 0, gb = 0, br = 0;
};

Tint TintOf(const BYTE* p) { return {p[0] - p[1], p[1] - p[2], p[2] - p[0]}; }

// Colour with four bits a channel.
size_t CoarseBin(const BYTE* p) { return static_cast<size_t>((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | p[2] >> 4); }

// The mean tint of the pixels in the most frequent coarse colour.
Tint PaperTint(const PageImage& page) {
  std::vector<uint32_t> count(4096, 0);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      const BYTE* p = page.Line(y) + 3u * x;
      ++count[CoarseBin(p)];
    }
  const size_t bin = static_cast<size_t>(std::max_element(count.begin(), count.end()) - count.begin());
  int64_t rg = 0, gb = 0, br = 0, n = 0;
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      const BYTE* p = page.Line(y) + 3u * x;
      if (CoarseBin(p) != bin) continue;
      const Tint t = TintOf(p);
      rg += t.rg, gb += t.gb, br += t.br, ++n;
    }
  return {static_cast<int>(rg / n), static_cast<int>(gb / n), static_cast<int>(br / n)};
}

int Sensitivity(BYTE threshold) { return std::clamp<int>(threshold, 1, 99); }

// Channels must differ by more than this for a pixel to count as
// coloured: 58 levels at sensitivity 1, 40 at the default 37, 9 at 99.
int ChromaMargin(BYTE threshold) {
  return kDefaultChromaMargin + (kDefaultSensitivity - Sensitivity(threshold)) / 2;
}

bool Differs(const Tint& a, const Tint& b, int margin) {
  return std::max({std::abs(a.rg - b.rg), std::abs(a.gb - b.gb), std::abs(a.br - b.br)}) > margin;
}

// Neither grey nor, when the paper's colour is ignored, of the paper's tint.
bool Coloured(const BYTE* p, const Tint* paper, int margin) {
  const Tint t = TintOf(p);
  return Differs(t, Tint{}, margin) && (!paper || Differs(t, *paper, margin));
}

// Sensitivity 1 to 99: the share of coloured pixels that makes a colour
// page falls from 0.99 % to 0.01 %.
bool ColourPage(uint64_t coloured, uint64_t total, BYTE threshold) {
  const uint64_t s = uint64_t(Sensitivity(threshold));
  return coloured * 10000 > (100 - s) * total;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long AutoColorDetection(void* src, void**, NIDATA* ni, void*,
                                                                           long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits != 24) {
    jpg::putStatus(status, kNotColour);
    return jpg::kMsgOk;
  }
  const bool ignore_paper = (ni->OutImage.OutMode & kIgnorePaperColour) != 0;
  const Tint paper = ignore_paper ? PaperTint(page) : Tint{};
  const int margin = ChromaMargin(ni->OutImage.ACThreshold);
  uint64_t coloured = 0;
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x)
      coloured += Coloured(page.Line(y) + 3u * x, ignore_paper ? &paper : nullptr, margin);
  const uint64_t total = static_cast<uint64_t>(page.width) * page.height;
  jpg::putStatus(status, ColourPage(coloured, total, ni->OutImage.ACThreshold) ? jpg::kStNone : kNotColour);
  return jpg::kMsgOk;
}
