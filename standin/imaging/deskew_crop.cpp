// DeskewCrop: crops a page to its document, the area whose pixels stand
// out from the scanner's background level, widened or narrowed by the crop
// adjustments (positive values move an edge outward). The document is not
// rotated: a skewed document keeps its skew inside the smallest upright
// rectangle around it, and no orientation is detected. A flatbed holding
// several documents gives the one rectangle around all of them, with no
// further images (detail 0). When asked, bands along the edges of the
// result are filled afterwards.
#include <algorithm>
#include <new>
#include <vector>

#include "edge_fill.h"
#include "imaging_interface.h"
#include "luma_plane.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
// A light sheet on a light backing differs from it by little (a cream
// sheet on a light-grey feeder backing by about 15 levels), so the
// tolerance stays small; the per-line counts below keep noise out.
constexpr int kBackgroundTolerance = 10;
constexpr BYTE kFillEdges = 0x02;

struct Box {
  int64_t left, top, right, bottom;  // right and bottom exclusive
};

bool Document(const LumaPlane& page, uint32_t x, uint32_t y, int background) {
  const int level = page.At(x, y);
  return level > background + kBackgroundTolerance || level < background - kBackgroundTolerance;
}

// Lines and columns count as document when at least a hundredth of their
// pixels (and two) do, so that dust and noise do not widen the crop.
Box DocumentBox(const LumaPlane& page, int background) {
  std::vector<uint32_t> per_column(page.width, 0);
  const uint32_t line_need = std::max<uint32_t>(2, page.width / 100);
  int64_t top = -1, bottom = -1;
  for (uint32_t y = 0; y < page.height; ++y) {
    uint32_t in_line = 0;
    for (uint32_t x = 0; x < page.width; ++x)
      if (Document(page, x, y, background)) ++in_line, ++per_column[x];
    if (in_line < line_need) continue;
    if (top < 0) top = y;
    bottom = y + 1;
  }
  if (top < 0) return {0, 0, page.width, page.height};
  const uint32_t column_need = std::max<uint32_t>(2, page.height / 100);
  int64_t left = -1, right = -1;
  for (uint32_t x = 0; x < page.width; ++x) {
    if (per_column[x] < column_need) continue;
    if (left < 0) left = x;
    right = x + 1;
  }
  if (left < 0) return {0, 0, page.width, page.height};
  return {left, top, right, bottom};
}

Box Adjusted(Box b, const NIDATA_ADJCROP& adj, const PageImage& page) {
  b.left = std::clamp<int64_t>(b.left - adj.Left, 0, page.width - 1);
  b.top = std::clamp<int64_t>(b.top - adj.Top, 0, page.height - 1);
  b.right = std::clamp<int64_t>(b.right + adj.Right, b.left + 1, page.width);
  b.bottom = std::clamp<int64_t>(b.bottom + adj.Bottom, b.top + 1, page.height);
  return b;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long DeskewCrop(void* src, void** dst, NIDATA* ni, void*,
                                                                   long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  Box found;
  LumaPlane levels;
  if (!MakeLumaPlane(page, &levels)) return OutOfMemory(status);
  try {
    found = DocumentBox(levels, ni->InImage.BackgroundColor);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(status);
  }
  const Box box = Adjusted(found, ni->OutImage.AdjCrop, page);
  OutputImage image;
  if (!CopyRegion(page, static_cast<uint32_t>(box.left), static_cast<uint32_t>(box.top),
                  static_cast<uint32_t>(box.right - box.left), static_cast<uint32_t>(box.bottom - box.top), &image))
    return OutOfMemory(status);
  if (ni->OutImage.EdgeCleanup & kFillEdges) FillEdges(&image, ni->OutImage.Edge, ni->OutImage);
  return DeliverImage(image, dst, ni, status);
}
