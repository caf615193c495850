// Merge2Side: the front and the rear of a sheet in one image, each side
// first cropped (and oriented) as the crop request asks, the rear beside
// the front or below it and, for the "Backside Flip" modes, turned half
// round. The sides' images are described by the front's NIDATA; the rear
// comes as the extra argument with the same geometry.
#include <algorithm>
#include <utility>
#include <vector>

#include "crop_request.h"
#include "imaging_details.h"
#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "pix_image.h"
#include "runtime/jpg_result.h"
#include "upright_document.h"

namespace {
// The merge requests the backend sends, by its four merge modes.
struct MergeLayout {
  BYTE request;
  bool below;      // rear below the front, else to its right
  bool turn_rear;  // rear turned by 180 degrees
};
constexpr MergeLayout kLayouts[] = {
    {0x01, false, false},  // "Merge Horizontally"
    {0xC1, true, false},   // "Merge Vertically"
    {0x07, false, true},   // "Merge Horizontally (Backside Flip)"
    {0x81, true, true},    // "Merge Vertically (Backside Flip)"
};

const MergeLayout* LayoutOf(BYTE request) {
  for (const MergeLayout& l : kLayouts)
    if (l.request == request) return &l;
  return nullptr;
}

// One side as the crop request leaves it, as a PIX.
PixPtr PreparedSide(const PageImage& page, const NIDATA& ni, bool turn) {
  std::vector<OutputImage> images;
  PixPtr pix;
  if (ni.OutImage.AutoCrop != 0) {
    if (!CropDocuments(page, ni, false, &images) || images.empty()) return nullptr;
    pix = PixFromPage(PageOf(images.front()));
  } else {
    pix = PixFromPage(page);
  }
  if (pix && turn) pix.reset(pixRotateOrth(pix.get(), 2));
  return pix;
}
}  // namespace

namespace {
// Line `y` of `side` into `line`, for the half-turned rear read from the
// opposite line backwards.
void PlaceLine(const PageImage& side, uint32_t y, bool turned, BYTE* line) {
  const uint32_t channels = side.bits / 8;
  const uint64_t bytes = uint64_t{side.width} * channels;
  if (!turned) {
    std::copy(side.Line(y), side.Line(y) + bytes, line);
    return;
  }
  const BYTE* from = side.Line(side.height - 1 - y) + bytes;
  for (uint32_t x = 0; x < side.width; ++x, line += channels) {
    from -= channels;
    std::copy(from, from + channels, line);
  }
}

// Grey and colour sides put together line by line, straight from the
// sides' own lines (Leptonica's copies would widen colour to 32 bits and
// back); the part of the image that neither side covers gets the fill.
bool MergeLines(const PageImage& a, const PageImage& b, const MergeLayout& layout, const Fill& fill,
                OutputImage* merged) {
  const uint64_t w = layout.below ? std::max(a.width, b.width) : uint64_t{a.width} + b.width;
  const uint64_t h = layout.below ? uint64_t{a.height} + b.height : std::max(a.height, b.height);
  if (!MakeOutput(merged, a.bits, static_cast<uint32_t>(w), static_cast<uint32_t>(h))) return false;
  const uint32_t channels = a.bits / 8;
  const auto fill_span = [&](BYTE* line, uint64_t from, uint64_t to) {
    if (channels == 1) return static_cast<void>(std::fill(line + from, line + std::max(from, to), fill.grey));
    for (uint64_t x = from; x < to; ++x) std::copy(fill.rgb, fill.rgb + 3, line + 3 * x);
  };
  const uint32_t rear_top = layout.below ? a.height : 0;
  const uint64_t rear_left = layout.below ? 0 : a.width;
  for (uint32_t y = 0; y < merged->height; ++y) {
    BYTE* line = merged->Line(y);
    // The front covers [0, front_end) of the line, the rear [rear_left, rear_end).
    const uint64_t front_end = y < a.height ? a.width : 0;
    const bool rear_line = y >= rear_top && y - rear_top < b.height;
    const uint64_t rear_end = rear_line ? rear_left + b.width : rear_left;
    if (front_end) PlaceLine(a, y, false, line);
    if (rear_line) PlaceLine(b, y - rear_top, layout.turn_rear, line + rear_left * channels);
    fill_span(line, front_end, rear_left);
    fill_span(line, std::max(front_end, rear_end), w);
  }
  return true;
}

// Grey and colour sides cropped as the crop request asks and merged.
long MergeGreyOrColour(const PageImage& front, const PageImage& rear, const MergeLayout& layout, void** dst, NIDATA* ni,
                       long* status) {
  std::vector<OutputImage> a, b;
  const bool crop = ni->OutImage.AutoCrop != 0;
  if (crop && ((!CropDocuments(front, *ni, false, &a) || a.empty()) || (!CropDocuments(rear, *ni, false, &b) || b.empty())))
    return OutOfMemory(status);
  const PageImage a_view = crop ? PageOf(a.front()) : front, b_view = crop ? PageOf(b.front()) : rear;
  const uint64_t w = layout.below ? std::max(a_view.width, b_view.width) : uint64_t{a_view.width} + b_view.width;
  const uint64_t h = layout.below ? uint64_t{a_view.height} + b_view.height : std::max(a_view.height, b_view.height);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    jpg::putStatus(status, jpg::kStWrongArgument);
    return jpg::kMsgBadValue;
  }
  OutputImage merged;
  if (!MergeLines(a_view, b_view, layout, CropFill(ni->OutImage), &merged)) return OutOfMemory(status);
  return DeliverImage(std::move(merged), dst, ni, status);
}
}  // namespace

namespace {
long Merge2SideBody(void* front, void** dst, NIDATA* ni, void* rear, long* status) {
  PageImage front_page, rear_page;
  long msg = ReadPage(front, ni, &front_page, status);
  if (msg != jpg::kMsgOk) return msg;
  msg = ReadPage(rear, ni, &rear_page, status);
  if (msg != jpg::kMsgOk) return msg;
  const MergeLayout* layout = LayoutOf(ni->OutImage.Merge2Side);
  if (!layout || !CropRequestValid(*ni, status)) {
    jpg::putStatus(status, jpg::kStUnsupportedField);
    return jpg::kMsgBadValue;
  }
  if (front_page.bits != 1) return MergeGreyOrColour(front_page, rear_page, *layout, dst, ni, status);
  PixPtr a = PreparedSide(front_page, *ni, false);
  PixPtr b = PreparedSide(rear_page, *ni, layout->turn_rear);
  if (!a || !b) return OutOfMemory(status);
  const l_int32 aw = pixGetWidth(a.get()), ah = pixGetHeight(a.get());
  const l_int32 bw = pixGetWidth(b.get()), bh = pixGetHeight(b.get());
  const int64_t w = layout->below ? std::max(aw, bw) : int64_t(aw) + bw;
  const int64_t h = layout->below ? int64_t(ah) + bh : std::max(ah, bh);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    jpg::putStatus(status, jpg::kStWrongArgument);
    return jpg::kMsgBadValue;
  }
  const l_int32 depth = pixGetDepth(a.get());
  PixPtr merged(pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), depth));
  if (!merged) return OutOfMemory(status);
  pixSetAllArbitrary(merged.get(), FillValue(CropFill(ni->OutImage), depth));
  pixRasterop(merged.get(), 0, 0, aw, ah, PIX_SRC, a.get(), 0, 0);
  pixRasterop(merged.get(), layout->below ? 0 : aw, layout->below ? ah : 0, bw, bh, PIX_SRC, b.get(), 0, 0);
  OutputImage image;
  if (!OutputFromPix(merged.get(), &image)) return OutOfMemory(status);
  return DeliverImage(std::move(image), dst, ni, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long Merge2Side(void* front, void** dst, NIDATA* ni, void* rear,
                                                                  long* status) {
  return GuardMemory(status, [&] { return Merge2SideBody(front, dst, ni, rear, status); });
}
