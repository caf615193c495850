#include "box_blur.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "box_blur_kernel.h"

namespace {

constexpr int kWindow = 4;

// Column sums of one row's window, with one virtual pixel before the row
// and two after it.
class ColumnSums {
 public:
  ColumnSums(uint16_t* sums, int samples, DWORD width) : sums_(sums), samples_(samples), width_(width) {}

  void Add(const BYTE* const rows[kWindow]) {
    const uint64_t n = uint64_t{width_} * samples_;
    uint16_t* at = sums_ + samples_;
    const uint64_t done = VectorColumnSums(rows[0], rows[1], rows[2], rows[3], at, n);
    for (uint64_t i = done; i < n; ++i) at[i] = uint16_t(rows[0][i] + rows[1][i] + rows[2][i] + rows[3][i]);
    Pad();
  }

  // out[i]: the window of four sums starting at virtual column x - 1.
  void Means(BYTE* out) const {
    const uint64_t n = uint64_t{width_} * samples_;
    const uint64_t s = samples_;
    const uint64_t done = VectorWindowMeans(sums_, s, out, n);
    for (uint64_t i = done; i < n; ++i)
      out[i] = static_cast<BYTE>((sums_[i] + sums_[i + s] + sums_[i + 2 * s] + sums_[i + 3 * s]) >> 4);
  }

 private:
  // A one- or two-pixel row has no column W - 2: clamp into the row.
  void Pad() {
    const long w = width_;
    const long sources[3] = {0, std::clamp(w - 2, 0L, w - 1), std::clamp(w - 1, 0L, w - 1)};
    const long targets[3] = {-1, w, w + 1};
    for (int v = 0; v < 3; ++v)
      std::memcpy(sums_ + (targets[v] + 1) * samples_, sums_ + (sources[v] + 1) * samples_,
                  sizeof(uint16_t) * samples_);
  }

  uint16_t* sums_;
  int samples_;
  DWORD width_;
};

}  // namespace

bool BoxBlurInPlace(BYTE* image, const Image_Info& info) {
  if ((info.BitsPerPixel != 8 && info.BitsPerPixel != 24) || info.Width == 0 || info.Height == 0) return true;
  const int samples = info.BitsPerPixel == 24 ? 3 : 1;
  const uint64_t n = uint64_t{info.Width} * samples;
  const uint64_t bpl = info.BytesPerLine;
  if (bpl < n) return false;
  // Source rows y - 4 to y - 1 in turn, row r in slot r % 4: the page's own
  // rows above the current one are already blurred.
  std::unique_ptr<BYTE[]> saved(new (std::nothrow) BYTE[kWindow * n]);
  std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[n + 3 * uint64_t(samples)]);
  if (!saved || !sums) return false;
  auto slot = [&](long r) { return saved.get() + uint64_t(std::max(r, 0L) % kWindow) * n; };
  std::memcpy(slot(0), image, n);
  ColumnSums window(sums.get(), samples, info.Width);
  for (long y = 0; y < long(info.Height); ++y) {
    BYTE* row = image + uint64_t(y) * bpl;
    const BYTE* rows[kWindow] = {slot(y - 3), slot(y - 2), slot(y - 1), row};
    window.Add(rows);
    std::memcpy(slot(y), row, n);
    window.Means(row);
    std::memset(row + n, 0, bpl - n);
  }
  return true;
}
