// The one place where the library's page descriptions meet Leptonica.
//
// Pages come as NIDATA describes them (1 bit with a set bit white, 8-bit
// grey, 24-bit R, G, B; lines padded to BytesPerLine) and results leave as
// packed OutputImages; Leptonica works on PIX images (1 bpp with a set bit
// black, 8 bpp, 32 bpp RGB words). Every conversion copies: the caller's
// buffers are never written or kept, and each PIX is owned by the PixPtr
// that returns it.
#ifndef KS_IMAGING_PIX_IMAGE_H
#define KS_IMAGING_PIX_IMAGE_H

#include <leptonica/allheaders.h>

#include <memory>

#include "output_image.h"
#include "page_image.h"

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// A PIX of the page at its own depth: 1 bit to 1 bpp (inverted, so that
// ink is set as Leptonica expects), 8 to 8 bpp, 24 to 32 bpp RGB. The
// resolution is carried when given. Null when memory runs out.
PixPtr PixFromPage(const PageImage& page, int xres = 0, int yres = 0);
// An 8-bpp PIX of the page's grey levels: the luma of a colour page
// (LumaOf), 0 or 255 for 1 bit, the levels themselves for grey.
PixPtr GreyPixFromPage(const PageImage& page);
// A packed image from a PIX of 1, 8 or 32 bpp (to 1 bit with a set bit
// white, 8-bit grey, 24-bit R, G, B); false for another depth or when
// memory runs out. Bits beyond the width in a 1-bit line stay clear.
bool OutputFromPix(PIX* pix, OutputImage* image);
// The page view of a packed image, for a further step on a result.
PageImage PageOf(const OutputImage& image);

#endif
