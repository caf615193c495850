/*
 * Draws seeded words in black on a white 8-bit PIX, turns the PIX by quarter turns and copies its
 * dark pixels into a TestPage of the wanted depth.
 */
#include "text_page.h"

#include <leptonica/allheaders.h>

#include <string>

#include "pages/english_words.h"

TestPage TextPage(int bits, uint32_t width, uint32_t height, int font_size, int clockwise_quarters, int seed,
                  uint32_t margin) {
  PIX* pix = pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8);
  pixSetAllArbitrary(pix, 255);
  L_BMF* font = bmfCreate(nullptr, font_size);
  l_int32 overflow = 0;
  // With margin 0 and a width of 2400 the edge is 200, which leaves text lines of 2000 pixels.
  const int edge = static_cast<int>(margin ? margin : width / 12);
  const std::string text = emu::zod::englishWords(static_cast<unsigned>(seed), 2000);
  pixSetTextblock(pix, font, text.c_str(), 0, edge, edge, static_cast<l_int32>(width) - 2 * edge, 0, &overflow);
  bmfDestroy(&font);
  PIX* turned = pixRotateOrth(pix, clockwise_quarters);
  pixDestroy(&pix);
  // Taken after the turn, since an odd number of quarters swaps width and height.
  const uint32_t w = static_cast<uint32_t>(pixGetWidth(turned)), h = static_cast<uint32_t>(pixGetHeight(turned));
  TestPage page(bits, w, h, 255);
  // Read straight from the PIX's words: the pages are large and mostly paper.
  const l_uint32* data = pixGetData(turned);
  // Counts 32-bit words, not bytes, so it is added to a word pointer.
  const l_int32 wpl = pixGetWpl(turned);
  for (uint32_t y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    BYTE* out = page.bytes.data() + size_t{y} * page.stride;
    for (uint32_t x = 0; x < w; ++x) {
      // Leptonica orders pixels within each 32-bit word from the high byte down; the macro hides
      // the byte order of the machine, which plain byte indexing would not.
      const BYTE v = static_cast<BYTE>(GET_DATA_BYTE(line, x));
      if (v == 255) continue;
      if (bits == 8)
        out[x] = v;
      else if (bits == 24)
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
      else
        page.SetLevel(x, y, v);
    }
  }
  pixDestroy(&turned);
  return page;
}
