// BookScanCorrection: flattens a book spread scanned on the glass. The text
// lines near the spine, pulled down or up by the page's curve, are found
// strip by strip against the lines of the same page's outer part, and every
// column is moved back by its shift. A page with too little text keeps its
// form, with detail -1040.
#include <utility>

#include "imaging_details.h"
#include "imaging_interface.h"
#include "line_flattening.h"
#include "output_image.h"
#include "page_image.h"
#include "pix_image.h"
#include "runtime/jpg_result.h"

namespace {
// Ink: clearly darker than the paper around it, after the page's
// background (the gutter's shadow among it) is levelled.
constexpr int kInkThreshold = 128;

PixPtr TextOf(const PageImage& page, int dpi) {
  PixPtr grey = GreyPixFromPage(page);
  if (!grey) return nullptr;
  PixPtr level(pixBackgroundNormSimple(grey.get(), nullptr, nullptr));
  PixPtr ink(pixThresholdToBinary(level ? level.get() : grey.get(), kInkThreshold));
  if (!ink) return nullptr;
  // Pictures, rules and the spine's shadow are no text.
  const int limit = std::max(8, dpi / 3);
  return PixPtr(pixSelectBySize(ink.get(), limit, limit, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LT, nullptr));
}
}  // namespace

namespace {
long BookScanCorrectionBody(void* src, void** dst, NIDATA* ni, long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  const int dpi = ni->InImage.YRes ? ni->InImage.YRes : 300;
  PixPtr text = TextOf(page, dpi);
  if (!text) return OutOfMemory(status);
  const std::vector<double> shifts = ColumnShifts(text.get(), dpi);
  text.reset();
  OutputImage image;
  if (shifts.empty()) {
    if (!CopyRegion(page, 0, 0, page.width, page.height, &image)) return OutOfMemory(status);
    const long delivered = DeliverImage(std::move(image), dst, ni, status);
    if (delivered == jpg::kMsgOk) jpg::putStatus(status, kStTooLittleText);
    return delivered;
  }
  PixPtr pix = PixFromPage(page);
  PixPtr flat = pix ? RemapColumns(pix.get(), shifts) : nullptr;
  if (!flat || !OutputFromPix(flat.get(), &image)) return OutOfMemory(status);
  return DeliverImage(std::move(image), dst, ni, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long BookScanCorrection(void* src, void** dst, NIDATA* ni, void*,
                                                                          long* status) {
  return GuardMemory(status, [&] { return BookScanCorrectionBody(src, dst, ni, status); });
}
