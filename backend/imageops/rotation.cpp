/*
 * Rotates 1-, 8- and 24-bit images and leaves the result in the caller's buffer. Quarter turns
 * work out the new size, place each kept pixel in a work buffer through Turn, then copy back and
 * rewrite the image info. A half turn swaps rows and hands over to MirrorImage.
 */
#include <cstdlib>
#include <cstring>

#include "geometry.h"
#include "pixel_access.h"

namespace {

// Where source pixel (x, y) lands: destination row and column.
struct Turn {
  bool clockwise;
  DWORD width, kept_rows;  // W and L
  // With W = 4 and L = 3, pixel (0, 0) goes to row 0, column 2 clockwise and to row 3, column 0
  // counterclockwise.
  void Place(DWORD x, DWORD y, DWORD* row, DWORD* col) const {
    *row = clockwise ? x : width - 1 - x;
    *col = clockwise ? kept_rows - 1 - y : y;
  }
};

void TurnBits(const BYTE* src, BYTE* dst, const Image_Info& info, const Turn& t, DWORD dst_bpl) {
  for (DWORD y = 0; y < t.kept_rows; ++y) {
    const BYTE* in = src + uint64_t{y} * info.BytesPerLine;
    for (DWORD x = 0; x < info.Width; ++x) {
      DWORD row, col;
      t.Place(x, y, &row, &col);
      SetBit(dst + uint64_t{row} * dst_bpl, col, GetBit(in, x));
    }
  }
}

void TurnBytes(const BYTE* src, BYTE* dst, const Image_Info& info, const Turn& t, DWORD dst_bpl, int bytes) {
  for (DWORD y = 0; y < t.kept_rows; ++y) {
    const BYTE* in = src + uint64_t{y} * info.BytesPerLine;
    for (DWORD x = 0; x < info.Width; ++x) {
      DWORD row, col;
      t.Place(x, y, &row, &col);
      std::memcpy(dst + uint64_t{row} * dst_bpl + uint64_t{col} * bytes, in + uint64_t{x} * bytes, bytes);
    }
  }
}

// A quarter turn through one page-sized work buffer. 1-bit images keep
// only whole bytes of rows, so the last H mod 8 rows are dropped.
int QuarterTurn(BYTE* data, Image_Info* info, bool clockwise) {
  if (!SupportedDepth(info->BitsPerPixel)) return kImageOpsFailed;
  const bool bits = info->BitsPerPixel == 1;
  // A 1-bit image 20 rows high keeps 16, which gives output rows of 2 bytes.
  const DWORD kept = bits ? info->Height / 8 * 8 : info->Height;
  const DWORD dst_bpl = bits ? kept / 8 : kept * (info->BitsPerPixel / 8);
  const uint64_t size = uint64_t{info->Width} * dst_bpl;
  BYTE* work = static_cast<BYTE*>(std::calloc(size ? size : 1, 1));
  if (!work) return kImageOpsNoMemory;
  const Turn t{clockwise, info->Width, kept};
  if (bits)
    TurnBits(data, work, *info, t, dst_bpl);
  else
    TurnBytes(data, work, *info, t, dst_bpl, info->BitsPerPixel / 8);
  // The result needs no more bytes than the source as long as each source row holds Width pixels.
  std::memcpy(data, work, size);
  std::free(work);
  // Height must take the old Width before Width is overwritten.
  info->Height = info->Width;
  info->Width = kept;
  info->BytesPerLine = dst_bpl;
  return 0;
}

}  // namespace

int RotateCW90Image(BYTE* pData, Image_Info* pInfo) { return QuarterTurn(pData, pInfo, true); }

int RotateCCW90Image(BYTE* pData, Image_Info* pInfo) { return QuarterTurn(pData, pInfo, false); }

int Rotate180Image(BYTE* pData, Image_Info* pInfo) {
  if (!SupportedDepth(pInfo->BitsPerPixel)) return kImageOpsFailed;
  const DWORD bpl = pInfo->BytesPerLine;
  BYTE* row = static_cast<BYTE*>(std::malloc(bpl ? bpl : 1));
  if (!row) return kImageOpsNoMemory;
  // The middle row of an odd height stays put and is only mirrored.
  for (DWORD y = 0; y < pInfo->Height / 2; ++y) {
    BYTE* top = pData + uint64_t{y} * bpl;
    BYTE* bottom = pData + uint64_t{pInfo->Height - 1 - y} * bpl;
    std::memcpy(row, top, bpl);
    std::memcpy(top, bottom, bpl);
    std::memcpy(bottom, row, bpl);
  }
  std::free(row);
  // Reversed row order plus mirrored rows make the half turn; unlike a 1-bit quarter turn, it
  // drops no rows.
  return MirrorImage(pData, pInfo);
}
