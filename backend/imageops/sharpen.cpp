#include <algorithm>

#include "filters.h"
#include "padded_rows.h"

namespace {

constexpr int kMaxPower = 9;
constexpr RowPadding kSharpenPadding{1, 1};  // each edge repeats its own pixel

// (C x centre - the eight neighbours) / D with C - 8 = D, so a flat area
// keeps its value.
void SharpenRow(const PaddedRows& rows, BYTE* out, DWORD width, int centre_weight, int divisor) {
  const int samples = rows.samples();
  for (DWORD x = 0; x < width; ++x)
    for (int c = 0; c < samples; ++c) {
      const long xl = static_cast<long>(x);
      int neighbours = 0;
      for (int r = 0; r < 3; ++r)
        for (long dx = -1; dx <= 1; ++dx)
          if (r != 1 || dx != 0) neighbours += rows.Sample(r, xl + dx, c);
      const int v = (centre_weight * rows.Sample(1, xl, c) - neighbours) / divisor;
      out[uint64_t{x} * samples + c] = static_cast<BYTE>(std::clamp(v, 0, 255));
    }
}

}  // namespace

int DoImageSharpen(BYTE* pSrc, BYTE power, const Image_Info* pInfo) {
  if (power == 0 || pInfo->BitsPerPixel == 1) return 0;
  const int p = std::min<int>(power, kMaxPower);
  PaddedRows rows(*pInfo, 3);  // rows y - 1, y and y + 1 before filtering
  if (!rows.ok()) return 0;
  const uint64_t bpl = pInfo->BytesPerLine;
  if (pInfo->Height < 2) return 1;  // the last row is never filtered
  rows.FillAll(pSrc, kSharpenPadding);
  rows.Push(pSrc + bpl, kSharpenPadding);
  for (DWORD y = 0; y + 1 < pInfo->Height; ++y) {
    SharpenRow(rows, pSrc + y * bpl, pInfo->Width, 19 - p, 11 - p);
    if (y + 2 < pInfo->Height) rows.Push(pSrc + (y + 2) * bpl, kSharpenPadding);
  }
  return 1;
}
