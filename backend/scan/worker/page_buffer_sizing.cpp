#include "scan/worker/page_buffer_sizing.h"

#include <limits>

#include "scan/worker/scan_state.h"

namespace {

// Above this resolution a page is too large to keep several in memory.
constexpr uint32_t kMultiSlotMaxRes = 600;

template <typename Pixels>
bool RoundUpToByte(Pixels* pixels, uint32_t bits) {
  if (bits != 1) return true;
  const uint64_t rounded = (static_cast<uint64_t>(*pixels) + 7) / 8 * 8;
  if (rounded > std::numeric_limits<Pixels>::max()) return false;
  *pixels = static_cast<Pixels>(rounded);
  return true;
}

}  // namespace

PageGeometry GeometryOf(const SCANPARAMETER_VER200& r) { return {r.PixelNum, r.LineNum, r.BitsPerPixel, r.XRes}; }

PageGeometry GeometryOf(const SCANPARAMETER& r) {
  // The flat record keeps the high word of the line count apart.
  const uint32_t lines = static_cast<uint32_t>(r.LineNum) | (static_cast<uint32_t>(r.HiWordLineNum) << 16);
  return {r.PixelNum, lines, r.BitsPerPixel, r.XRes};
}

bool RoundBilevelPixels(SCANPARAMETER_VER200* r) {
  DWORD pixels = r->PixelNum;
  const bool ok = RoundUpToByte(&pixels, r->BitsPerPixel);
  r->PixelNum = pixels;
  return ok;
}

bool RoundBilevelPixels(SCANPARAMETER* r) {
  WORD pixels = r->PixelNum;
  const bool ok = RoundUpToByte(&pixels, r->BitsPerPixel);
  r->PixelNum = pixels;
  return ok;
}

uint64_t PageBufferSize(const PageGeometry& g, uint32_t requested_res, uint64_t extra) {
  if (g.xres == 0) return 0;
  uint64_t lines = g.lines;
  uint64_t line_bytes = static_cast<uint64_t>(g.pixels) * g.bits / 8;
  if (g.xres < requested_res) {
    // The page will be enlarged to the requested resolution.
    lines = static_cast<uint64_t>(g.lines) * requested_res / g.xres;
    const uint64_t pixels = static_cast<uint64_t>(g.pixels) * requested_res / g.xres;
    line_bytes = (pixels * g.bits + 7) / 8;
  }
  // A size past 64 bits saturates, so that the allocation refuses it.
  uint64_t size = 0;
  if (__builtin_mul_overflow(lines, line_bytes, &size) || __builtin_add_overflow(size, extra, &size))
    return UINT64_MAX;
  return size;
}

unsigned PageSlotCount(bool long_paper, uint32_t requested_res) {
  return long_paper || requested_res > kMultiSlotMaxRes ? 1 : KS_MAX_SCAN_TRANSFER_BUFFERS;
}
