#include "streak_removal.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "page_image.h"

namespace {
// A streak differs from the mean of the columns beside it by this much on
// a line, on at least this share of the lines; the neighbours agree.
constexpr int kLineDeviation = 8;
constexpr int kNeighbourAgreement = 6;
constexpr double kStreakLines = 0.8;
constexpr int kMaxWidth = 2;

// The grey level of pixel x of a line of a grey or colour image.
int LevelAt(const OutputImage& image, const BYTE* line, uint32_t x) {
  return image.bits == 24 ? LumaOf(line + 3u * x) : line[x];
}

// Whether columns [x0, x1) differ from columns x0 - 1 and x1 on most lines.
bool Streak(OutputImage& image, uint32_t x0, uint32_t x1) {
  uint32_t deviating = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    const BYTE* line = image.Line(y);
    const int left = LevelAt(image, line, x0 - 1), right = LevelAt(image, line, x1);
    if (std::abs(left - right) > kNeighbourAgreement) continue;
    const int mid = (left + right) / 2;
    bool all = true;
    for (uint32_t x = x0; x < x1 && all; ++x) all = std::abs(LevelAt(image, line, x) - mid) > kLineDeviation;
    deviating += all;
  }
  return deviating >= kStreakLines * image.height;
}

// Mean level of every column over every fourth line, read straight from
// the image: it only picks the columns that are then checked on every
// line, and a streak runs down nearly all of them.
constexpr uint32_t kMeanStep = 4;
std::vector<double> ColumnMeans(OutputImage& image) {
  std::vector<uint64_t> sum(image.width, 0);
  uint32_t lines = 0;
  for (uint32_t y = 0; y < image.height; y += kMeanStep, ++lines) {
    const BYTE* line = image.Line(y);
    if (image.bits == 24) {
      for (uint32_t x = 0; x < image.width; ++x) sum[x] += LumaOf(line + 3u * x);
    } else {
      for (uint32_t x = 0; x < image.width; ++x) sum[x] += line[x];
    }
  }
  std::vector<double> mean(image.width);
  for (uint32_t x = 0; x < image.width; ++x) mean[x] = static_cast<double>(sum[x]) / lines;
  return mean;
}

void Mend(OutputImage* image, uint32_t x0, uint32_t x1) {
  const int channels = image->bits / 8;
  for (uint32_t y = 0; y < image->height; ++y) {
    BYTE* line = image->Line(y);
    const BYTE* left = line + (x0 - 1) * channels;
    const BYTE* right = line + x1 * channels;
    const int span = static_cast<int>(x1 - x0) + 1;
    for (uint32_t x = x0; x < x1; ++x) {
      const int t = static_cast<int>(x - x0) + 1;
      for (int c = 0; c < channels; ++c)
        line[x * channels + c] = static_cast<BYTE>((left[c] * (span - t) + right[c] * t + span / 2) / span);
    }
  }
}
}  // namespace

int RemoveStreaks(OutputImage* image) {
  if (image->bits == 1 || image->width < 3 + kMaxWidth || image->height < 8) return 0;
  // Only columns whose mean stands out from their neighbours' are looked
  // at line by line.
  const std::vector<double> mean = ColumnMeans(*image);
  const double least = kLineDeviation * kStreakLines / 2;
  int mended = 0;
  for (uint32_t x = 1; x + 1 < image->width; ++x)
    for (uint32_t width = 1; width <= kMaxWidth && x + width < image->width; ++width) {
      const double mid = (mean[x - 1] + mean[x + width]) / 2;
      if (std::abs(mean[x] - mid) < least) continue;
      if (Streak(*image, x, x + width)) {
        Mend(image, x, x + width);
        mended += static_cast<int>(width);
        x += width;
        break;
      }
    }
  return mended;
}
