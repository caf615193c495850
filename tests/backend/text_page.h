// Text pages for the orientation tests, rendered with Leptonica's built-in
// bitmap fonts: paragraphs of English text on white, at a given size.
#ifndef KS_TEST_TEXT_PAGE_H
#define KS_TEST_TEXT_PAGE_H

#include "imaging_processing_fixture.h"

// An upright text page (8-bit levels; colour pages get the same levels in
// R, G and B), then turned clockwise by quarter turns. The text keeps
// `margin` pixels from the edges; 0: a twelfth of the width.
TestPage TextPage(int bits, uint32_t width, uint32_t height, int font_size, int clockwise_quarters, int seed,
                  uint32_t margin = 0);

#endif
