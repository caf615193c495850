#include <algorithm>

#include "geometry.h"
#include "pixel_access.h"

namespace {

BYTE ReverseBits(BYTE b) {
  b = static_cast<BYTE>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<BYTE>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<BYTE>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Reversing the bytes and their bits would move the padding bits of a width
// that is not a multiple of 8 to the start of the row; the row is shifted
// back by the padding so that the image stays in place.
void MirrorBitRow(BYTE* row, DWORD bytes, DWORD width) {
  std::reverse(row, row + bytes);
  for (DWORD i = 0; i < bytes; ++i) row[i] = ReverseBits(row[i]);
  const DWORD pad = static_cast<DWORD>(std::min<uint64_t>(uint64_t{bytes} * 8 - std::min<uint64_t>(width, uint64_t{bytes} * 8), 7));
  if (pad == 0) return;
  for (DWORD i = 0; i < bytes; ++i) {
    const BYTE next = i + 1 < bytes ? row[i + 1] : 0;
    row[i] = static_cast<BYTE>(row[i] << pad | next >> (8 - pad));
  }
}

void MirrorPixelRow(BYTE* row, DWORD width, int bytes) {
  for (DWORD a = 0, b = width ? width - 1 : 0; a < b; ++a, --b)
    std::swap_ranges(row + uint64_t{a} * bytes, row + uint64_t{a} * bytes + bytes, row + uint64_t{b} * bytes);
}

}  // namespace

int MirrorImage(BYTE* pData, Image_Info* pInfo) {
  if (!SupportedDepth(pInfo->BitsPerPixel)) return kImageOpsFailed;
  const DWORD bpl = pInfo->BytesPerLine;
  const int bytes = pInfo->BitsPerPixel / 8;
  // A row holds no more pixels than its line length allows.
  const DWORD pixels = bytes ? std::min<DWORD>(pInfo->Width, bpl / bytes) : pInfo->Width;
  for (DWORD y = 0; y < pInfo->Height; ++y) {
    BYTE* row = pData + uint64_t{y} * bpl;
    if (pInfo->BitsPerPixel == 1)
      MirrorBitRow(row, bpl, pixels);
    else
      MirrorPixelRow(row, pixels, bytes);
  }
  return 0;
}
