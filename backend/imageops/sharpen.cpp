#include <algorithm>
#include <memory>
#include <new>

#include "filters.h"
#include "padded_rows.h"
#include "sharpen_kernel.h"

namespace {

constexpr int kMaxPower = 9;
constexpr int kVectorPower = 4;                // the backend's level, which has a vector form
constexpr RowPadding kSharpenPadding{1, 1};  // each edge repeats its own pixel

// (C x centre - the eight neighbours) / D with C - 8 = D, so a flat area
// keeps its value; that is ((C + 1) x centre - the 3x3 sum) / D, the sum
// taken from the column sums of the three rows.
class SharpenRows {
 public:
  SharpenRows(const PaddedRows& rows, uint16_t* sums, DWORD width, int power)
      : rows_(rows), sums_(sums), width_(width), power_(power) {}

  void Row(BYTE* out) {
    const int s = rows_.samples();
    const uint64_t n = uint64_t{width_} * s;
    // Virtual columns -1 and W included.
    const BYTE* r[3] = {rows_.Row(0), rows_.Row(1), rows_.Row(2)};
    for (uint64_t i = 0; i < n + 2 * s; ++i) sums_[i] = uint16_t(r[0][i] + r[1][i] + r[2][i]);
    const uint16_t* at = sums_ + s;
    const BYTE* centre = r[1] + kPaddedLead * s;
    const uint64_t done = power_ == kVectorPower ? VectorSharpenRun(at, s, centre, out, n) : 0;
    const int weight = 20 - power_, divisor = 11 - power_;
    for (uint64_t i = done; i < n; ++i) {
      const int v = (weight * centre[i] - (at[i - s] + at[i] + at[i + s])) / divisor;
      out[i] = static_cast<BYTE>(std::clamp(v, 0, 255));
    }
  }

 private:
  const PaddedRows& rows_;
  uint16_t* sums_;
  DWORD width_;
  int power_;
};

}  // namespace

int DoImageSharpen(BYTE* pSrc, BYTE power, const Image_Info* pInfo) {
  if (power == 0 || pInfo->BitsPerPixel == 1) return 0;
  const int p = std::min<int>(power, kMaxPower);
  PaddedRows rows(*pInfo, 3);  // rows y - 1, y and y + 1 before filtering
  const uint64_t n = uint64_t{pInfo->Width} * rows.samples();
  std::unique_ptr<uint16_t[]> sums(new (std::nothrow) uint16_t[n + 2 * uint64_t(rows.samples())]);
  if (!rows.ok() || !sums) return 0;
  const uint64_t bpl = pInfo->BytesPerLine;
  if (pInfo->Height < 2) return 1;  // the last row is never filtered
  rows.FillAll(pSrc, kSharpenPadding);
  rows.Push(pSrc + bpl, kSharpenPadding);
  SharpenRows sharpen(rows, sums.get(), pInfo->Width, p);
  for (DWORD y = 0; y + 1 < pInfo->Height; ++y) {
    sharpen.Row(pSrc + y * bpl);
    if (y + 2 < pInfo->Height) rows.Push(pSrc + (y + 2) * bpl, kSharpenPadding);
  }
  return 1;
}
