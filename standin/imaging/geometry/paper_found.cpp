#include "paper_found.h"

#include "document_outline.h"

namespace {
// Ink covers a share of a page well below half even on a dense form or a
// page of large type; paper that stands out from the backing covers its
// outline but for its edge pixels and ink as dark as the backing.
constexpr double kLeastPaperShare = 0.5;
}  // namespace

bool PaperFound(PIX* mask) {
  const Outline o = OutlineOf(mask);
  if (!o.found) return false;
  l_int32 set = 0;
  if (pixCountPixels(mask, &set, nullptr) != 0) return false;
  // The outline passes through the pixels' outer corners, so even a one-line
  // sheet fills it.
  return set >= kLeastPaperShare * o.width * o.height;
}
