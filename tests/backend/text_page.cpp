#include "text_page.h"

#include <leptonica/allheaders.h>

#include <string>

namespace {
// Common English words, so that ascenders and descenders come as often
// as in real text.
const char* const kWords[] = {
    "the", "of", "and", "to", "in", "is", "was", "that", "for", "it", "with", "as", "his", "on", "be", "at", "by",
    "had", "are", "but", "from", "or", "have", "an", "they", "which", "one", "you", "were", "her", "all", "she",
    "there", "would", "their", "we", "him", "been", "has", "when", "who", "will", "more", "no", "if", "out", "so",
    "said", "what", "up", "its", "about", "into", "than", "them", "can", "only", "other", "new", "some", "could",
    "time", "these", "two", "may", "then", "do", "first", "any", "my", "now", "such", "like", "our", "over", "man",
    "me", "even", "most", "made", "after", "also", "did", "many", "before", "must", "through", "back", "years",
    "where", "much", "your", "way", "well", "down", "should", "because", "each", "just", "those", "people", "how",
    "too", "little", "state", "good", "very", "make", "world", "still", "own", "see", "men", "work", "long", "get",
    "here", "between", "both", "life", "being", "under", "never", "day", "same", "another", "know", "while", "last",
    "might", "us", "great", "old", "year", "off", "come", "since", "against", "go", "came", "right", "used", "take",
    "three"};

std::string Paragraphs(int seed, size_t words) {
  std::string text;
  uint32_t state = 2166136261u ^ static_cast<uint32_t>(seed);
  for (size_t i = 0; i < words; ++i) {
    state = state * 1664525u + 1013904223u;
    text += kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    text += (i % 11 == 10) ? ". " : " ";
  }
  return text;
}
}  // namespace

TestPage TextPage(int bits, uint32_t width, uint32_t height, int font_size, int clockwise_quarters, int seed) {
  PIX* pix = pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8);
  pixSetAllArbitrary(pix, 255);
  L_BMF* font = bmfCreate(nullptr, font_size);
  l_int32 overflow = 0;
  const int margin = static_cast<int>(width / 12);
  pixSetTextblock(pix, font, Paragraphs(seed, 2000).c_str(), 0, margin, margin, static_cast<l_int32>(width) - 2 * margin,
                  0, &overflow);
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
