#include "document_orientation.h"

#include "output_image.h"
#include "page_orientation.h"
#include "pix_image.h"

namespace {
constexpr BYTE kRotateOriented = 2;
constexpr BYTE kRemoveBadPixels = 0x01;
// The reduced copy is half the size both ways, a sample at the centre of
// each 2 x 2 block (for an unturned document exactly the block's mean).
constexpr uint32_t kReduction = 2;
}  // namespace

bool OrientBeforeSampling(const PageImage& page, const UprightPlan& plan, const Fill& fill, const NIDATA& ni,
                          int* clockwise_quarters) {
  *clockwise_quarters = 0;
  OrientationMode mode;
  if (ni.OutImage.Rotate != kRotateOriented || !OrientationModeOf(ni.OutImage.AO.AOMode, &mode)) return false;
  if ((ni.OutImage.BadPixelRemoval & kRemoveBadPixels) || page.bits == 1) return false;
  // The text is read at a working resolution; the reduced copy must not
  // fall below what the reading would have reduced the output to anyway.
  const int dpi = ni.InImage.XRes;
  if (dpi <= 0 || 2 * dpi < 3 * OrientationDpi(mode)) return false;
  OutputImage reduced;
  if (!ReducedUpright(page, plan, fill, kReduction, &reduced)) return false;
  const Orientation o = DetectOrientation(PageOf(reduced), dpi / static_cast<int>(kReduction), mode);
  if (o.known) *clockwise_quarters = o.clockwise_quarters;
  return true;
}
