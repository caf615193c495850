#include "edge_fill.h"

#include <algorithm>

namespace {
// A 1-bit pixel is white (set) when the fill is light.
void PaintPixel(OutputImage* image, uint32_t x, uint32_t y, const BYTE rgb[3], BYTE grey) {
  BYTE* line = image->Line(y);
  if (image->bits == 24) {
    std::copy(rgb, rgb + 3, line + 3u * x);
  } else if (image->bits == 8) {
    line[x] = grey;
  } else if (grey >= 128) {
    line[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
  } else {
    line[x / 8] &= static_cast<BYTE>(~(0x80u >> (x % 8)));
  }
}

bool InBand(uint32_t v, uint32_t size, uint32_t first, uint32_t last) {
  return v < first || v + last >= size;
}
}  // namespace

void FillEdges(OutputImage* image, const NIDATA_RECT16& widths, const NIDATA_OUTIMAGE& fill) {
  const BYTE rgb[3] = {fill.Color.BackgroundColorR, fill.Color.BackgroundColorG, fill.Color.BackgroundColorB};
  const BYTE grey = image->bits == 1 ? fill.BW.BackgroundColor : fill.Gray.BackgroundColor;
  for (uint32_t y = 0; y < image->height; ++y) {
    const bool row_band = InBand(y, image->height, widths.Top, widths.Bottom);
    for (uint32_t x = 0; x < image->width; ++x)
      if (row_band || InBand(x, image->width, widths.Left, widths.Right)) PaintPixel(image, x, y, rgb, grey);
  }
}
