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
  const int edge = static_cast<int>(margin ? margin : width / 12);
  const std::string text = emu::zod::englishWords(static_cast<unsigned>(seed), 2000);
  pixSetTextblock(pix, font, text.c_str(), 0, edge, edge, static_cast<l_int32>(width) - 2 * edge, 0, &overflow);
  bmfDestroy(&font);
  PIX* turned = pixRotateOrth(pix, clockwise_quarters);
  pixDestroy(&pix);
  const uint32_t w = static_cast<uint32_t>(pixGetWidth(turned)), h = static_cast<uint32_t>(pixGetHeight(turned));
  TestPage page(bits, w, h, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      l_uint32 v = 0;
      pixGetPixel(turned, static_cast<l_int32>(x), static_cast<l_int32>(y), &v);
      if (v != 255) page.SetLevel(x, y, static_cast<BYTE>(v));
    }
  pixDestroy(&turned);
  return page;
}
