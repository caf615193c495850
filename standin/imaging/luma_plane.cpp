/*
 * Turns the lines of a 1, 8 or 24-bit page into one grey byte a pixel; a plane is those lines
 * written one after another into a single unpadded buffer.
 */
#include "luma_plane.h"

#include <cstring>
#include <new>

#include "runtime/memory.h"

void LumaLine(const PageImage& page, uint32_t y, BYTE* out) {
  const BYTE* line = page.Line(y);
  if (page.bits == 8) {
    std::memcpy(out, line, page.width);
  } else if (page.bits == 24) {
    for (uint32_t x = 0; x < page.width; ++x) out[x] = LumaOf(line + 3u * x);
  } else {
    // The leftmost pixel is the top bit: x = 10 tests 0x20 of byte 1.
    for (uint32_t x = 0; x < page.width; ++x) out[x] = (line[x / 8] & (0x80u >> (x % 8))) ? 255 : 0;
  }
}

bool MakeLumaPlane(const PageImage& page, LumaPlane* plane) {
  uint64_t total = 0;
  if (!jpg::sizeProduct(page.width, page.height, &total)) return false;
  try {
    plane->levels.resize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  plane->width = page.width;
  plane->height = page.height;
  for (uint32_t y = 0; y < page.height; ++y)
    LumaLine(page, y, plane->levels.data() + static_cast<uint64_t>(y) * page.width);
  return true;
}
