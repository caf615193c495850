#include "imageops/coarse_pixel_mean.h"

#include "imageops/coarse_pixel_mean_kernel.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Sum over n * n rounded to nearest; a shift where the area is a power of
// two (n of 2, 4 or 8, the usual factors).
struct Divider {
  uint32_t area, shift;
  explicit Divider(int n) : area(uint32_t(n) * uint32_t(n)), shift(0) {
    while ((1u << shift) < area) ++shift;
    if ((1u << shift) != area) shift = 0;
  }
  BYTE operator()(uint32_t sum) const {
    sum += area / 2;
    return BYTE(shift != 0 ? sum >> shift : sum / area);
  }
};

// Row y's sums over rows y to y + n - 1 (the last row standing in past
// the page), byte by byte.
void ColumnSums(const BYTE* image, size_t stride, size_t height, size_t y, int n, size_t bytes, uint32_t* sums) {
  const BYTE* first = image + y * stride;
  for (size_t b = 0; b < bytes; ++b) sums[b] = first[b];
  for (int k = 1; k < n; ++k) {
    const BYTE* row = image + std::min(y + size_t(k), height - 1) * stride;
    for (size_t b = 0; b < bytes; ++b) sums[b] += row[b];
  }
}

// The row's bytes from its column sums: pixel x takes columns x to
// x + n - 1, the last column standing in past the row.
void RowFromSums(const uint32_t* sums, size_t width, int channels, int n, const Divider& divide, BYTE* out) {
  const size_t whole = width >= size_t(n) ? width - n + 1 : 0;  // pixels whose block lies inside the row
  for (size_t b = 0; b < whole * channels; ++b) {
    uint32_t sum = sums[b];
    for (int j = 1; j < n; ++j) sum += sums[b + size_t(j) * channels];
    out[b] = divide(sum);
  }
  for (size_t x = whole; x < width; ++x)
    for (int c = 0; c < channels; ++c) {
      uint32_t sum = 0;
      for (int j = 0; j < n; ++j) sum += sums[std::min(x + size_t(j), width - 1) * channels + c];
      out[x * channels + c] = divide(sum);
    }
}

// The usual factor, 2, straight from the two rows: bytes of pixels whose
// block lies inside the row by vectors, the rest by the plain loop.
void RowOfPairs(BYTE* row, const BYTE* below, size_t width, int channels) {
  const size_t inside = (width - 1) * channels;
  size_t b = VectorBlockMeans2(row, below, size_t(channels), row, inside);
  for (; b < inside; ++b) row[b] = BYTE((row[b] + below[b] + row[b + channels] + below[b + channels] + 2) >> 2);
  for (int c = 0; c < channels; ++c) {
    BYTE* last = row + inside + c;
    *last = BYTE((2 * *last + 2 * below[inside + c] + 2) >> 2);
  }
}

}  // namespace

bool CoarsePixelMeanInPlace(BYTE* image, const Image_Info& info, int n) {
  const int channels = info.BitsPerPixel / 8;
  if (n <= 1 || (channels != 1 && channels != 3) || info.Width == 0 || info.Height == 0) return true;
  const size_t width = info.Width, height = info.Height, stride = info.BytesPerLine;
  const size_t row_bytes = width * channels;
  if (n == 2 && width >= 2) {
    for (size_t y = 0; y < height; ++y)
      RowOfPairs(image + y * stride, image + std::min(y + 1, height - 1) * stride, width, channels);
    return true;
  }
  std::vector<uint32_t> sums;
  try {
    sums.resize(row_bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const Divider divide(n);
  // Top to bottom: row y reads rows y to y + n - 1, which are still the
  // page's own, so the row can take its result at once.
  for (size_t y = 0; y < height; ++y) {
    ColumnSums(image, stride, height, y, n, row_bytes, sums.data());
    RowFromSums(sums.data(), width, channels, n, divide, image + y * stride);
  }
  return true;
}
