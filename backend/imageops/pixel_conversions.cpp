#include "pixel_conversions.h"

#include <algorithm>

namespace {

// Rows are read at their own line length, which for rows without padding is
// the packed length the conversions assume.
uint64_t SourceStride(const Image_Info& info, DWORD packed) { return std::max<uint64_t>(info.BytesPerLine, packed); }

// One channel of every 24-bit pixel (or a weighted grey of all three) into
// 8-bit grey, rows packed from the start of the buffer.
template <typename Grey>
void ColourToGreyRows(BYTE* data, Image_Info* info, Grey grey) {
  const uint64_t stride = SourceStride(*info, info->Width * 3);
  for (DWORD y = 0; y < info->Height; ++y) {
    const BYTE* in = data + y * stride;
    BYTE* out = data + uint64_t{y} * info->Width;
    for (DWORD x = 0; x < info->Width; ++x) out[x] = grey(in + 3 * uint64_t{x});
  }
  info->BytesPerLine = info->Width;
  info->BitsPerPixel = 8;
}

}  // namespace

void InvertImage(BYTE* pImage, uint64_t dwImageSize) {
  for (uint64_t i = 0; i < dwImageSize; ++i) pImage[i] = static_cast<BYTE>(~pImage[i]);
}

int GrayToBW(BYTE* pData, Image_Info* pInfo, BYTE nThreshold) {
  const DWORD width = pInfo->Width;
  const DWORD out_bpl = (width + 7) / 8;
  const uint64_t stride = SourceStride(*pInfo, width);
  for (DWORD y = 0; y < pInfo->Height; ++y) {
    const BYTE* in = pData + y * stride;
    BYTE* out = pData + uint64_t{y} * out_bpl;
    for (DWORD k = 0; k < out_bpl; ++k) {
      // Padding bits past the width stay 0; no byte beyond the row is read.
      const DWORD pixels = std::min<DWORD>(8, width - 8 * k);
      BYTE bits = 0;
      for (DWORD n = 0; n < pixels; ++n)
        if (in[8 * k + n] >= nThreshold) bits |= static_cast<BYTE>(0x80 >> n);
      out[k] = bits;
    }
  }
  pInfo->BytesPerLine = out_bpl;
  pInfo->BitsPerPixel = 1;
  return 0;
}

int ColorToGray(BYTE* pData, Image_Info* pInfo) {
  ColourToGreyRows(pData, pInfo, [](const BYTE* p) { return static_cast<BYTE>((3 * p[0] + 6 * p[1] + p[2]) / 10); });
  return 0;
}

int DropColorToGray(BYTE* pData, Image_Info* pInfo, int mode) {
  if (pInfo->BitsPerPixel != 24 || mode < KS_DROPOUT_RED || mode > KS_DROPOUT_BLUE) return 0;
  // The dropped channel is the one kept: its ink turns as bright as paper.
  const int channel = mode - 1;
  ColourToGreyRows(pData, pInfo, [channel](const BYTE* p) { return p[channel]; });
  return 0;
}

int BWToGray(BYTE* pDest, const BYTE* pSrc, WORD width, WORD height) {
  const DWORD src_bpl = (DWORD{width} + 7) / 8;
  for (DWORD y = 0; y < height; ++y) {
    const BYTE* in = pSrc + uint64_t{y} * src_bpl;
    BYTE* out = pDest + uint64_t{y} * width;
    for (DWORD x = 0; x < width; ++x) out[x] = (in[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
  }
  return 0;
}
