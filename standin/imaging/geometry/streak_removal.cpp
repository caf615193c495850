#include "streak_removal.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "geometry/line_sums.h"
#include "page_image.h"
#include "row_bands.h"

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

// Whether columns [x0, x1) deviate on this line: the columns beside them
// agree, and every one of them differs from their middle.
bool DeviatesOn(const OutputImage& image, const BYTE* line, uint32_t x0, uint32_t x1) {
  const int left = LevelAt(image, line, x0 - 1), right = LevelAt(image, line, x1);
  if (std::abs(left - right) > kNeighbourAgreement) return false;
  const int mid = (left + right) / 2;
  for (uint32_t x = x0; x < x1; ++x)
    if (std::abs(LevelAt(image, line, x) - mid) <= kLineDeviation) return false;
  return true;
}

// Columns [x, x + width) that may be a streak.
struct Candidate {
  uint32_t x, width;
  uint32_t deviating = 0;
  bool streak = false;
};

// Which candidates deviate on most lines (at least kStreakLines of them),
// all in one pass down the image: each line is read once for all of them
// instead of once for each (a page's ink gives many candidates). A
// candidate is dropped once too many lines have failed for the rest to
// make up for them. Each is judged on the image as it is; mending one
// changes only its own columns, which no later candidate reads.
void JudgeCandidates(const OutputImage& image, std::vector<Candidate>* candidates) {
  const double needed = kStreakLines * image.height;
  std::vector<Candidate*> open;
  for (Candidate& c : *candidates) open.push_back(&c);
  for (uint32_t y = 0; y < image.height && !open.empty(); ++y) {
    const BYTE* line = const_cast<OutputImage&>(image).Line(y);
    for (size_t i = 0; i < open.size();) {
      Candidate& c = *open[i];
      if (c.deviating + (image.height - y) < needed) {
        open[i] = open.back();
        open.pop_back();
        continue;
      }
      c.deviating += DeviatesOn(image, line, c.x, c.x + c.width);
      ++i;
    }
  }
  for (Candidate* c : open) c->streak = c->deviating >= needed;
}

// Mean level of a column over every fourth line, read straight from the
// image: it only picks the columns that are then checked on every line,
// and a streak runs down nearly all of them.
constexpr uint32_t kMeanStep = 4;
uint32_t MeanLines(const OutputImage& image) { return (image.height + kMeanStep - 1) / kMeanStep; }

double ColumnMean(OutputImage& image, uint32_t x) {
  uint64_t sum = 0;
  for (uint32_t y = 0; y < image.height; y += kMeanStep) sum += LevelAt(image, image.Line(y), x);
  return static_cast<double>(sum) / MeanLines(image);
}

// The sums of every value down lines k * kMeanStep for k in [first, end).
// Lines are added in 16 bits, which hold 257 lines of 255, and then into
// the totals; the first line of a chunk starts its sums afresh.
void AddColumnSums(OutputImage& image, uint64_t values, uint64_t first, uint64_t end, uint64_t* sum) {
  constexpr uint32_t kChunkLines = 257;
  std::vector<uint16_t> chunk(values);
  uint32_t in_chunk = 0;
  for (uint64_t k = first; k < end; ++k) {
    AddLineToSums(image.Line(static_cast<uint32_t>(k * kMeanStep)), values, in_chunk == 0, chunk.data());
    if (++in_chunk == kChunkLines || k + 1 == end) {
      for (uint64_t i = 0; i < values; ++i) sum[i] += chunk[i];
      in_chunk = 0;
    }
  }
}

// The column means, or for colour their near values: the luma before its
// rounding (0.299 R + 0.587 G + 0.114 B), from sums taken byte by byte
// across whole lines, which is a fraction of the work of a luma a pixel.
// Each near mean lies within half a level of the column's true mean.
constexpr double kNearMeanError = 0.5;
std::vector<double> NearColumnMeans(OutputImage& image) {
  const uint32_t channels = image.bits / 8;
  const uint64_t values = static_cast<uint64_t>(image.width) * channels;
  // A page read in bands of lines, each summed on its own; whole-number
  // sums do not depend on the order they are added in.
  const uint64_t lines_read = MeanLines(image);
  std::vector<uint64_t> sum(values, 0);
  std::mutex adding;
  RunRowBands(lines_read, lines_read * image.stride, [&](uint64_t first, uint64_t end) {
    std::vector<uint64_t> band(values, 0);
    AddColumnSums(image, values, first, end, band.data());
    std::lock_guard<std::mutex> lock(adding);
    for (uint64_t i = 0; i < values; ++i) sum[i] += band[i];
  });
  const double lines = MeanLines(image);
  std::vector<double> mean(image.width);
  for (uint32_t x = 0; x < image.width; ++x) {
    if (channels == 1) {
      mean[x] = sum[x] / lines;
      continue;
    }
    const uint64_t* s = &sum[3ull * x];
    mean[x] = (299.0 * s[0] + 587.0 * s[1] + 114.0 * s[2]) / 1000.0 / lines;
  }
  return mean;
}

// The column means as they are wanted, from the near means: a true mean
// is worked out only where the near ones cannot tell the answer.
class ColumnMeans {
 public:
  explicit ColumnMeans(OutputImage& image)
      : image_(image), near_(NearColumnMeans(image)), exact_(image.bits == 8), mean_(near_) {}

  // Whether column x stands out from x - 1 and x + width by at least
  // `least`, judged on the columns' true means.
  bool StandsOut(uint32_t x, uint32_t width, double least) {
    const double near = std::abs(near_[x] - (near_[x - 1] + near_[x + width]) / 2);
    if (!exact_) {
      // Each of the three near means is off by at most kNearMeanError.
      const double slack = 2 * kNearMeanError + 1e-6;
      if (near < least - slack) return false;
      if (near >= least + slack) return true;
    }
    return std::abs(True(x) - (True(x - 1) + True(x + width)) / 2) >= least;
  }

 private:
  double True(uint32_t x) {
    if (exact_) return near_[x];
    if (known_.empty()) known_.assign(near_.size(), false);
    if (!known_[x]) mean_[x] = ColumnMean(image_, x), known_[x] = true;
    return mean_[x];
  }

  OutputImage& image_;
  std::vector<double> near_;
  bool exact_;
  std::vector<double> mean_;
  std::vector<bool> known_;
};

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
  ColumnMeans means(*image);
  const double least = kLineDeviation * kStreakLines / 2;
  std::vector<Candidate> candidates;
  for (uint32_t x = 1; x + 1 < image->width; ++x)
    for (uint32_t width = 1; width <= kMaxWidth && x + width < image->width; ++width)
      if (means.StandsOut(x, width, least)) candidates.push_back({x, width});
  JudgeCandidates(*image, &candidates);
  // From the left, the narrowest streak at a column first; the columns of
  // a mended streak and the one after it start no other.
  int mended = 0;
  uint32_t next_free = 1;
  for (const Candidate& c : candidates) {
    if (c.x < next_free || !c.streak) continue;
    Mend(image, c.x, c.x + c.width);
    mended += static_cast<int>(c.width);
    next_free = c.x + c.width + 1;
  }
  return mended;
}
