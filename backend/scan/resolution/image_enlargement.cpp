#include "scan/resolution/image_enlargement.h"

#include <algorithm>
#include <cstring>

namespace {

// Where destination index i of n falls among the source indices 0..m-1:
// the integer part and the fraction. A one-pixel destination maps to 0.
void SourcePosition(DWORD i, DWORD n, DWORD m, DWORD* whole, double* fraction) {
  const double pos = n > 1 ? static_cast<double>(i) / (n - 1) * (m - 1) : 0.0;
  *whole = std::min(static_cast<DWORD>(pos), m ? m - 1 : 0);
  *fraction = std::clamp(pos - *whole, 0.0, 1.0);
}

BYTE RoundSample(double sum) {
  if (sum >= 254.5) return 255;
  if (sum <= 0.5) return 0;
  return static_cast<BYTE>(sum);
}

struct Neighbourhood {
  DWORD sx, sy;
  double a, b;
  bool right, below;
};

// Sums the weighted neighbours of (sx, sy) read through `at`; neighbours
// outside the source take no part.
template <typename At>
double Weighted(const Neighbourhood& n, At at) {
  double sum = (1 - n.a) * (1 - n.b) * at(n.sx, n.sy);
  if (n.right) sum += n.a * (1 - n.b) * at(n.sx + 1, n.sy);
  if (n.below) sum += (1 - n.a) * n.b * at(n.sx, n.sy + 1);
  if (n.right && n.below) sum += n.a * n.b * at(n.sx + 1, n.sy + 1);
  return sum;
}

void EnlargeSamples(const BYTE* src, BYTE* dst, const Image_Info& from, const Image_Info& to, int samples) {
  // Rows without padding are W x samples bytes; a padded source is read at
  // its own line length.
  const uint64_t src_row = std::max<uint64_t>(uint64_t{from.Width} * samples, from.BytesPerLine);
  const uint64_t dst_row = uint64_t{to.Width} * samples;
  for (DWORD j = 0; j < to.Height; ++j) {
    Neighbourhood n{};
    SourcePosition(j, to.Height, from.Height, &n.sy, &n.b);
    n.below = n.sy + 1 < from.Height;
    for (DWORD i = 0; i < to.Width; ++i) {
      SourcePosition(i, to.Width, from.Width, &n.sx, &n.a);
      n.right = n.sx + 1 < from.Width;
      for (int c = 0; c < samples; ++c) {
        auto at = [&](DWORD x, DWORD y) { return static_cast<double>(src[y * src_row + uint64_t{x} * samples + c]); };
        dst[j * dst_row + uint64_t{i} * samples + c] = RoundSample(Weighted(n, at));
      }
    }
  }
}

void EnlargeBits(const BYTE* src, BYTE* dst, const Image_Info& from, const Image_Info& to) {
  // Only whole source bytes take part; a page narrower than a byte keeps
  // its pixels rather than losing them all.
  DWORD used = from.Width / 8 * 8;
  if (used == 0) used = from.Width;
  const DWORD out_pixels = (to.Width + 7) / 8 * 8;
  std::memset(dst, 0, uint64_t{to.Height} * to.BytesPerLine);
  auto at = [&](DWORD x, DWORD y) {
    return (src[uint64_t{y} * from.BytesPerLine + x / 8] & (0x80 >> (x % 8))) ? 1.0 : 0.0;
  };
  for (DWORD j = 0; j < to.Height; ++j) {
    Neighbourhood n{};
    SourcePosition(j, to.Height, from.Height, &n.sy, &n.b);
    n.below = n.sy + 1 < from.Height;
    BYTE* row = dst + uint64_t{j} * to.BytesPerLine;
    for (DWORD i = 0; i < out_pixels && i / 8 < to.BytesPerLine; ++i) {
      SourcePosition(i, out_pixels, used, &n.sx, &n.a);
      n.right = n.sx + 1 < used;
      if (Weighted(n, at) > 0.5) row[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
    }
  }
}

}  // namespace

void EnlargeImage(const BYTE* src, BYTE* dst, const Image_Info& from, const Image_Info& to) {
  if (from.Width == 0 || from.Height == 0) return;
  if (from.BitsPerPixel == 1)
    EnlargeBits(src, dst, from, to);
  else
    EnlargeSamples(src, dst, from, to, from.BitsPerPixel == 24 ? 3 : 1);
}
