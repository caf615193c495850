#include "background.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pix_image.h"

namespace {
constexpr int kBinShift = 4;             // 16 levels a channel in the search for the paper
constexpr int kBins = 256 >> kBinShift;
constexpr int kSampleStep = 4;           // every fourth pixel of every fourth line
constexpr int kNearPaper = 48;           // samples this close to the peak describe the paper
constexpr int kMinTolerance = 12;
constexpr int kMaxSensitivity = 4;

struct Paper {
  int level[3];      // the paper's mean colour (grey: all three the same)
  int tolerance[3];  // how far a pixel may lie from it and still be paper
};

template <class Visit>
void ForSamples(const PackedView& page, Visit visit) {
  for (uint32_t y = 0; y < page.height; y += kSampleStep) {
    const BYTE* line = page.Line(y);
    for (uint32_t x = 0; x < page.width; x += kSampleStep) {
      int c[3];
      if (page.bits == 24)
        c[0] = line[3 * x], c[1] = line[3 * x + 1], c[2] = line[3 * x + 2];
      else
        c[0] = c[1] = c[2] = line[x];
      visit(c);
    }
  }
}

// The paper is the most common colour of the page; its spread sets how far
// paper pixels may stray.
bool FindPaper(const PackedView& page, int sensitivity, Paper* paper) {
  std::vector<long> bins(kBins * kBins * kBins, 0);
  ForSamples(page, [&](const int c[3]) {
    ++bins[((c[0] >> kBinShift) * kBins + (c[1] >> kBinShift)) * kBins + (c[2] >> kBinShift)];
  });
  const long peak = static_cast<long>(std::max_element(bins.begin(), bins.end()) - bins.begin());
  if (bins[peak] == 0) return false;
  const int centre[3] = {static_cast<int>(peak / (kBins * kBins)) << kBinShift | 8,
                         static_cast<int>(peak / kBins % kBins) << kBinShift | 8,
                         static_cast<int>(peak % kBins) << kBinShift | 8};
  double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
  long count = 0;
  ForSamples(page, [&](const int c[3]) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(c[i] - centre[i]) > kNearPaper) return;
    for (int i = 0; i < 3; ++i) sum[i] += c[i], squares[i] += static_cast<double>(c[i]) * c[i];
    ++count;
  });
  if (count == 0) return false;
  const int s = std::clamp(sensitivity, 0, kMaxSensitivity);
  for (int i = 0; i < 3; ++i) {
    const double mean = sum[i] / count;
    const double sigma = std::sqrt(std::max(0.0, squares[i] / count - mean * mean));
    paper->level[i] = static_cast<int>(std::lround(mean));
    const double base = std::max<double>(kMinTolerance, 3.0 * sigma + 6.0);
    paper->tolerance[i] = static_cast<int>(base * (kMaxSensitivity + s) / kMaxSensitivity);
  }
  return true;
}

// Per channel, which levels lie near enough the paper's.
struct PaperTables {
  bool near[3][256];
  explicit PaperTables(const Paper& paper) {
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) near[c][v] = std::abs(v - paper.level[c]) <= paper.tolerance[c];
  }
};

void Replace(PackedView* page, const Paper& paper, const int with[3]) {
  const PaperTables tables(paper);
  for (uint32_t y = 0; y < page->height; ++y) {
    BYTE* line = page->Line(y);
    if (page->bits == 8) {
      for (uint32_t x = 0; x < page->width; ++x)
        if (tables.near[0][line[x]]) line[x] = static_cast<BYTE>(with[0]);
      continue;
    }
    for (uint32_t x = 0; x < page->width; ++x, line += 3)
      if (tables.near[0][line[0]] && tables.near[1][line[1]] && tables.near[2][line[2]])
        line[0] = static_cast<BYTE>(with[0]), line[1] = static_cast<BYTE>(with[1]), line[2] = static_cast<BYTE>(with[2]);
  }
}

// A fine screen pattern softened by a 3 by 3 mean.
bool Soften(PackedView* page) {
  PageImage view;
  view.data = page->data;
  view.width = page->width;
  view.height = page->height;
  view.stride = page->stride;
  view.bits = page->bits;
  PixPtr pix = PixFromPage(view);
  if (!pix) return false;
  PixPtr soft(pixBlockconv(pix.get(), 1, 1));
  OutputImage softened;
  if (!soft || !OutputFromPix(soft.get(), &softened)) return false;
  std::memcpy(page->data, softened.bytes.data(), softened.bytes.size());
  return true;
}
}  // namespace

bool ProcessBackground(PackedView* page, const BackgroundRequest& request) {
  if (page->bits != 8 && page->bits != 24) return false;
  if (request.moire && !Soften(page)) return false;
  Paper paper;
  if (!FindPaper(*page, request.sensitivity, &paper)) return false;
  int fill[3];
  if (request.removal)
    std::copy(request.fill, request.fill + 3, fill);
  else
    std::copy(paper.level, paper.level + 3, fill);
  Replace(page, paper, fill);
  return true;
}
