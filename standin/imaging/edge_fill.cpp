/*
 * Paints the image in place: FillEdges picks the fill values once and works out which pixels of
 * each line lie in a band, and PaintPixel writes them in the image's depth.
 */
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

// Adding last to v, not taking it from size, avoids unsigned wrap when a band is wider than the
// image. With size 100 and last 5, v from 95 to 99 is in the band.
bool InBand(uint32_t v, uint32_t size, uint32_t first, uint32_t last) {
  return v < first || v + last >= size;
}
}  // namespace

void FillEdges(OutputImage* image, const NIDATA_RECT16& widths, const NIDATA_OUTIMAGE& fill) {
  const BYTE rgb[3] = {fill.Color.BackgroundColorR, fill.Color.BackgroundColorG, fill.Color.BackgroundColorB};
  const BYTE grey = image->bits == 1 ? fill.BW.BackgroundColor : fill.Gray.BackgroundColor;
  // Lines of the top and bottom bands whole, the others only at their ends.
  const uint32_t left = std::min<uint32_t>(widths.Left, image->width);
  const uint32_t right_from = widths.Right >= image->width ? 0 : image->width - widths.Right;
  for (uint32_t y = 0; y < image->height; ++y) {
    const bool row_band = InBand(y, image->height, widths.Top, widths.Bottom);
    const uint32_t end = row_band ? image->width : left;
    for (uint32_t x = 0; x < end; ++x) PaintPixel(image, x, y, rgb, grey);
    // Starting at the larger bound paints no pixel twice where side bands overlap; after a whole
    // line nothing is left.
    for (uint32_t x = std::max(end, right_from); x < image->width; ++x) PaintPixel(image, x, y, rgb, grey);
  }
}
