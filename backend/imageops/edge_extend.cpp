#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "geometry.h"
#include "pixel_access.h"

namespace {

struct Extended {
  DWORD width, height, bpl;
  DWORD rows_before;    // border rows above (and below)
  uint64_t row_offset;  // bytes before the image in each row
};

Extended Geometry(const Image_Info& info, WORD add) {
  if (info.BitsPerPixel == 1) {
    // Bilevel borders are whole bytes: a pixels become ceil(a / 8) bytes.
    const DWORD c = (DWORD{add} + 7) / 8;
    return {info.Width + 16 * c, info.Height + 16 * c, info.BytesPerLine + 2 * c, 8 * c, c};
  }
  const DWORD width = info.Width + 2 * DWORD{add};
  return {width, info.Height + 2 * DWORD{add}, static_cast<DWORD>(uint64_t{info.BitsPerPixel} * width / 8), add,
          uint64_t{add} * (info.BitsPerPixel / 8)};
}

void Fill(BYTE* out, uint64_t size, const Image_Info& info, BYTE r, BYTE g, BYTE b) {
  if (info.BitsPerPixel != 24) {
    std::memset(out, r, size);
    return;
  }
  const BYTE rgb[3] = {r, g, b};
  for (uint64_t i = 0; i < size; ++i) out[i] = rgb[i % 3];
}

// The padding bits of the last byte of a bilevel row take the fill colour,
// so that no strip of padding shows between the image and its border.
void FillPaddingBits(BYTE* row, const Image_Info& info, BYTE fill) {
  for (uint64_t x = info.Width; x < uint64_t{info.BytesPerLine} * 8; ++x) SetBit(row, x, fill != 0);
}

}  // namespace

int EdgeExtend(const BYTE* pInData, BYTE** pOutData, Image_Info* pInfo, BYTE bFillColor_R, BYTE bFillColor_G,
               BYTE bFillColor_B, WORD wAddPixel) {
  if (!SupportedDepth(pInfo->BitsPerPixel)) return kImageOpsFailed;
  const Extended e = Geometry(*pInfo, wAddPixel);
  const uint64_t size = uint64_t{e.height} * e.bpl;
  BYTE* out = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (!out) return kImageOpsFailed;
  Fill(out, size, *pInfo, bFillColor_R, bFillColor_G, bFillColor_B);
  const bool bits = pInfo->BitsPerPixel == 1;
  // Only the image's own bytes of each row are copied; a padded source row
  // must not spill into the border.
  const uint64_t packed = bits ? pInfo->BytesPerLine : uint64_t{pInfo->Width} * (pInfo->BitsPerPixel / 8);
  const uint64_t copy = std::min<uint64_t>(pInfo->BytesPerLine, packed);
  for (DWORD y = 0; y < pInfo->Height; ++y) {
    BYTE* row = out + uint64_t{e.rows_before + y} * e.bpl + e.row_offset;
    std::memcpy(row, pInData + uint64_t{y} * pInfo->BytesPerLine, copy);
    if (bits) FillPaddingBits(row, *pInfo, bFillColor_R);
  }
  *pOutData = out;
  pInfo->Width = e.width;
  pInfo->Height = e.height;
  pInfo->BytesPerLine = e.bpl;
  return 0;
}
