#include <algorithm>

#include "filters.h"
#include "padded_rows.h"
#include "pixel_access.h"

namespace {

// A smoothing window that ends at the current row: `rows` rows from
// y - rows + 1 to y, `cols` columns from x + first_col.
struct BlurKernel {
  int rows, cols, first_col;
  int weights[4][4];
  int divisor;
};

const BlurKernel kBlurKernels[7] = {
    {1, 3, -1, {{1, 1, 1}}, 3},
    {2, 2, -1, {{1, 1}, {1, 1}}, 4},
    {3, 3, -1, {{1, 1, 1}, {2, 6, 2}, {1, 1, 1}}, 16},
    {3, 3, -1, {{1, 1, 1}, {1, 3, 1}, {1, 1, 1}}, 11},
    {3, 3, -1, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9},
    {4, 4, -1, {{1, 1, 1, 1}, {1, 4, 4, 1}, {1, 4, 4, 1}, {1, 1, 1, 1}}, 28},
    {4, 4, -1, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}, 16},
};

// To the right the pixel before the last comes first, then the last.
constexpr RowPadding kBlurPadding{2, 1};
constexpr int kMaxIntensity = 7;

void BlurRow(const PaddedRows& rows, const BlurKernel& k, BYTE* out, DWORD width) {
  const int samples = rows.samples();
  for (DWORD x = 0; x < width; ++x)
    for (int c = 0; c < samples; ++c) {
      int sum = 0;
      for (int r = 0; r < k.rows; ++r)
        for (int j = 0; j < k.cols; ++j) sum += k.weights[r][j] * rows.Sample(r, static_cast<long>(x) + k.first_col + j, c);
      out[uint64_t{x} * samples + c] = static_cast<BYTE>(sum / k.divisor);
    }
}

}  // namespace

int DoBlur(BYTE* pDest, const BYTE* pSrc, BYTE bIntensity, const Image_Info* pInfo) {
  if (bIntensity == 0 || pInfo->BitsPerPixel == 1 || pInfo->Height == 0) return 0;
  const BlurKernel& k = kBlurKernels[std::min<int>(bIntensity, kMaxIntensity) - 1];
  PaddedRows rows(*pInfo, k.rows);
  if (!rows.ok()) return kImageOpsFailed;  // pDest stays unwritten
  // Rows above the first are the first row.
  rows.FillAll(pSrc, kBlurPadding);
  for (DWORD y = 0; y < pInfo->Height; ++y) {
    if (y > 0) rows.Push(pSrc + uint64_t{y} * pInfo->BytesPerLine, kBlurPadding);
    BlurRow(rows, k, pDest + uint64_t{y} * pInfo->BytesPerLine, pInfo->Width);
  }
  return 0;
}
