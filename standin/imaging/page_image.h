// A raw page as the callers describe it in NIDATA's input part, checked
// before any pixel is read: only what the description and the sizes allow
// is ever touched.
#ifndef KS_IMAGING_PAGE_IMAGE_H
#define KS_IMAGING_PAGE_IMAGE_H

#include <cstdint>

#include "nidata.h"

struct PageImage {
  const BYTE* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t stride = 0;  // bytes between the starts of two lines
  int bits = 0;         // 1 (a set bit is white), 8 or 24 (R, G, B)

  const BYTE* Line(uint32_t y) const { return data + y * stride; }
};

// Packed line length of an image of this depth and width.
uint64_t PackedLineBytes(int bits, uint32_t width);
// Grey level of a colour pixel (0.299 R + 0.587 G + 0.114 B, rounded);
// inline, since it runs once a pixel in every colour-to-grey pass.
inline BYTE LumaOf(const BYTE* rgb) {
  return static_cast<BYTE>((299u * rgb[0] + 587u * rgb[1] + 114u * rgb[2] + 500u) / 1000u);
}

// Describes `in` by ni->InImage. 0 on success; otherwise the library's
// failure result with the detail in *status: a missing buffer or record,
// a JPEG or unsupported depth, an empty or oversized geometry.
long ReadPage(const void* in, const NIDATA* ni, PageImage* page, long* status);
// The failure result for a page of a depth the function does not take.
long RefuseDepth(long* status);

#endif
