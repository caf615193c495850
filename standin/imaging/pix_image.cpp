/*
 * Converts between the library's packed pages and Leptonica's PIX, whose lines are made of 32-bit
 * words. On the way in each line is rewritten to that layout, and 1-bit data is inverted, since a
 * set bit is white here and black there; on the way out the same steps are undone into a newly
 * allocated OutputImage. PixFromPage keeps the page's depth, with 24 bits widened to 32, while
 * GreyPixFromPage brings the page to 8-bit grey. PageOf lets a result be read as a page again, so
 * steps can be chained.
 */
#include "pix_image.h"

#include <mutex>
#include <new>
#include <vector>

#include "luma_plane.h"

namespace {
// Leptonica reports failures on stderr, which is the frontend's output
// here; this library reports through its detail codes instead.
void QuietLeptonica() {
  // The severity is a process-wide setting, so one thread sets it once, before the first PIX is
  // made here.
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

PixPtr NewPix(uint32_t width, uint32_t height, int depth) {
  QuietLeptonica();
  // Leptonica keeps sizes in int: larger pages are refused here.
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return nullptr;
  return PixPtr(pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), depth));
}

void PutBitLine(const BYTE* src, uint32_t width, l_uint32* dst) {
  const uint32_t bytes = (width + 7) / 8;
  // SET_DATA_BYTE places a byte by its position in the line; a plain memcpy would leave the bytes
  // of each word reversed on a little-endian machine.
  for (uint32_t i = 0; i < bytes; ++i) SET_DATA_BYTE(dst, i, static_cast<BYTE>(~src[i]));
}

void PutGreyLine(const BYTE* src, uint32_t width, l_uint32* dst) {
  for (uint32_t x = 0; x < width; ++x) SET_DATA_BYTE(dst, x, src[x]);
}

void PutColourLine(const BYTE* src, uint32_t width, l_uint32* dst) {
  // Red ends up in the top byte: 0x10, 0x20, 0x30 become the word 0x10203000, with the low byte
  // zero.
  for (uint32_t x = 0; x < width; ++x, src += 3)
    dst[x] = (static_cast<l_uint32>(src[0]) << 24) | (static_cast<l_uint32>(src[1]) << 16) |
             (static_cast<l_uint32>(src[2]) << 8);
}

void TakeBitLine(const l_uint32* src, uint32_t width, BYTE* dst) {
  const uint32_t bytes = (width + 7) / 8;
  for (uint32_t i = 0; i < bytes; ++i) dst[i] = static_cast<BYTE>(~GET_DATA_BYTE(src, i));
  // The inversion turns cleared padding into set bits, so it is cleared again: for width 10,
  // 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0 keeps the two real pixels.
  if (width % 8) dst[bytes - 1] &= static_cast<BYTE>(0xFF00u >> (width % 8));
}

void TakeGreyLine(const l_uint32* src, uint32_t width, BYTE* dst) {
  for (uint32_t x = 0; x < width; ++x) dst[x] = static_cast<BYTE>(GET_DATA_BYTE(src, x));
}

void TakeColourLine(const l_uint32* src, uint32_t width, BYTE* dst) {
  for (uint32_t x = 0; x < width; ++x, dst += 3) {
    const l_uint32 p = src[x];
    dst[0] = static_cast<BYTE>(p >> 24);
    dst[1] = static_cast<BYTE>(p >> 16);
    dst[2] = static_cast<BYTE>(p >> 8);
  }
}
}  // namespace

PixPtr PixFromPage(const PageImage& page, int xres, int yres) {
  const int depth = page.bits == 24 ? 32 : page.bits;
  PixPtr pix = NewPix(page.width, page.height, depth);
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (uint32_t y = 0; y < page.height; ++y) {
    // wpl counts 32-bit words, not bytes, and is added to a word pointer.
    l_uint32* line = data + static_cast<uint64_t>(y) * wpl;
    if (page.bits == 1) {
      PutBitLine(page.Line(y), page.width, line);
    } else if (page.bits == 8) {
      PutGreyLine(page.Line(y), page.width, line);
    } else {
      PutColourLine(page.Line(y), page.width, line);
    }
  }
  // The source's bits beyond the width are not part of the image.
  if (page.bits == 1) pixSetPadBits(pix.get(), 0);
  // Three samples a pixel: the fourth byte is not alpha.
  if (depth == 32) pixSetSpp(pix.get(), 3);
  if (xres > 0 || yres > 0) pixSetResolution(pix.get(), xres, yres);
  return pix;
}

PixPtr GreyPixFromPage(const PageImage& page) {
  if (page.bits == 8) return PixFromPage(page);
  PixPtr pix = NewPix(page.width, page.height, 8);
  if (!pix) return nullptr;
  // One line of levels is reused down the page, so no whole grey plane is held beside the PIX.
  std::vector<BYTE> levels;
  try {
    levels.resize(page.width);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (uint32_t y = 0; y < page.height; ++y) {
    LumaLine(page, y, levels.data());
    PutGreyLine(levels.data(), page.width, data + static_cast<uint64_t>(y) * wpl);
  }
  return pix;
}

// Only reads pix, which stays with the caller.
bool OutputFromPix(PIX* pix, OutputImage* image) {
  if (!pix) return false;
  const l_int32 depth = pixGetDepth(pix);
  const int bits = depth == 32 ? 24 : depth;
  // Leptonica depths such as 2, 4 or 16 have no counterpart in a result image and are refused.
  if (bits != 1 && bits != 8 && bits != 24) return false;
  const uint32_t width = static_cast<uint32_t>(pixGetWidth(pix));
  const uint32_t height = static_cast<uint32_t>(pixGetHeight(pix));
  if (pixGetColormap(pix)) return false;  // only plain images come back from the steps
  if (!MakeOutput(image, bits, width, height)) return false;
  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  for (uint32_t y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<uint64_t>(y) * wpl;
    if (bits == 1) {
      TakeBitLine(line, width, image->Line(y));
    } else if (bits == 8) {
      TakeGreyLine(line, width, image->Line(y));
    } else {
      TakeColourLine(line, width, image->Line(y));
    }
  }
  return true;
}

// The page borrows the image's pixels: it is valid only while the image keeps its block, so not
// after Release, a move or a new Allocate.
PageImage PageOf(const OutputImage& image) {
  PageImage page;
  page.data = image.bytes.data();
  page.width = image.width;
  page.height = image.height;
  page.stride = image.stride;
  page.bits = image.bits;
  return page;
}
