#include "background.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

void Channels(l_uint32 v, int depth, int c[3]) {
  if (depth == 32) {
    l_int32 r, g, b;
    extractRGBValues(v, &r, &g, &b);
    c[0] = r, c[1] = g, c[2] = b;
  } else {
    c[0] = c[1] = c[2] = static_cast<int>(v);
  }
}

template <class Visit>
void ForSamples(PIX* page, Visit visit) {
  const int depth = pixGetDepth(page);
  const l_int32 w = pixGetWidth(page), h = pixGetHeight(page), wpl = pixGetWpl(page);
  const l_uint32* data = pixGetData(page);
  for (l_int32 y = 0; y < h; y += kSampleStep) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 x = 0; x < w; x += kSampleStep) {
      int c[3];
      Channels(depth == 32 ? line[x] : GET_DATA_BYTE(line, x), depth, c);
      visit(c);
    }
  }
}

// The paper is the most common colour of the page; its spread sets how far
// paper pixels may stray.
bool FindPaper(PIX* page, int sensitivity, Paper* paper) {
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

l_uint32 Compose(int depth, const int c[3]) {
  if (depth != 32) return static_cast<l_uint32>(c[0]);
  l_uint32 v = 0;
  composeRGBPixel(c[0], c[1], c[2], &v);
  return v;
}

void Replace(PIX* page, const Paper& paper, l_uint32 with) {
  const int depth = pixGetDepth(page);
  const l_int32 w = pixGetWidth(page), h = pixGetHeight(page), wpl = pixGetWpl(page);
  l_uint32* data = pixGetData(page);
  for (l_int32 y = 0; y < h; ++y) {
    l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      int c[3];
      Channels(depth == 32 ? line[x] : GET_DATA_BYTE(line, x), depth, c);
      bool is_paper = true;
      for (int i = 0; i < 3 && is_paper; ++i) is_paper = std::abs(c[i] - paper.level[i]) <= paper.tolerance[i];
      if (!is_paper) continue;
      if (depth == 32)
        line[x] = with;
      else
        SET_DATA_BYTE(line, x, with);
    }
  }
}
}  // namespace

bool ProcessBackground(PIX* page, const BackgroundRequest& request) {
  const int depth = pixGetDepth(page);
  if (depth != 8 && depth != 32) return false;
  if (request.moire) {
    PixPtr soft(pixBlockconv(page, 1, 1));
    if (!soft) return false;
    pixCopy(page, soft.get());
  }
  Paper paper;
  if (!FindPaper(page, request.sensitivity, &paper)) return false;
  int fill[3];
  if (request.removal)
    std::copy(request.fill, request.fill + 3, fill);
  else
    std::copy(paper.level, paper.level + 3, fill);
  if (depth == 8) fill[1] = fill[2] = fill[0];
  Replace(page, paper, Compose(depth, fill));
  return true;
}
