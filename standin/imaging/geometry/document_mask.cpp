#include "document_mask.h"

#include <algorithm>
#include <array>

#include "mask_runs.h"

namespace {
int MostCommonBorderLevel(const PIX* grey) {
  std::array<uint32_t, 256> count{};
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey), wpl = pixGetWpl(grey);
  const l_uint32* data = pixGetData(const_cast<PIX*>(grey));
  for (l_int32 x = 0; x < w; ++x) {
    ++count[GET_DATA_BYTE(data, x)];
    ++count[GET_DATA_BYTE(data + static_cast<int64_t>(h - 1) * wpl, x)];
  }
  for (l_int32 y = 0; y < h; ++y) {
    ++count[GET_DATA_BYTE(data + static_cast<int64_t>(y) * wpl, 0)];
    ++count[GET_DATA_BYTE(data + static_cast<int64_t>(y) * wpl, w - 1)];
  }
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}
// Rows of documents from the top, each row from the left: a document
// belongs to the row of the first one when its top lies above that one's
// middle.
std::vector<DocumentPart> InReadingOrder(std::vector<DocumentPart> parts) {
  std::sort(parts.begin(), parts.end(), [](const DocumentPart& a, const DocumentPart& b) { return a.y < b.y; });
  std::vector<DocumentPart> ordered;
  size_t row = 0;
  while (row < parts.size()) {
    size_t end = row + 1;
    const int middle = parts[row].y + parts[row].h / 2;
    while (end < parts.size() && parts[end].y < middle) ++end;
    std::sort(parts.begin() + row, parts.begin() + end,
              [](const DocumentPart& a, const DocumentPart& b) { return a.x < b.x; });
    for (size_t i = row; i < end; ++i) ordered.push_back(std::move(parts[i]));
    row = end;
  }
  return ordered;
}
}  // namespace

int BackgroundLevel(const PIX* grey, const NIDATA_INIMAGE& in) {
  return in.ScanType == 0 ? MostCommonBorderLevel(grey) : in.BackgroundColor;
}

int SpeckSize(WORD dpi) { return std::max(3, dpi / 30); }

PixPtr DocumentMask(PIX* grey, int background, int speck) {
  // Darker than the background, or lighter: two thresholds, one mask.
  PixPtr mask;
  const int dark = background - kBackgroundTolerance;
  const int light = background + kBackgroundTolerance + 1;
  if (dark > 0) mask.reset(pixThresholdToBinary(grey, dark));
  if (light <= 255) {
    PixPtr above(pixThresholdToBinary(grey, light));
    if (!above) return nullptr;
    pixInvert(above.get(), above.get());
    if (mask) {
      pixOr(mask.get(), mask.get(), above.get());
    } else {
      mask = std::move(above);
    }
  }
  if (!mask) mask.reset(pixCreate(pixGetWidth(grey), pixGetHeight(grey), 1));
  if (!mask) return nullptr;
  // Lines down the page narrower than three pixels are the streaks of a
  // dirty sensor element, also where they cross the backing: no document.
  PixPtr open(pixOpenBrick(nullptr, mask.get(), 3, 1));
  if (!open) return nullptr;
  return WithoutSpecks(std::move(open), speck);
}

PixPtr WithoutSpecks(PixPtr mask, int speck) {
  // Most masks have no speck at all, and the selection copies every part
  // out and back again (a document's whole outline is one part): whether
  // it is needed is told from the mask's runs first.
  if (!HasSpeck(mask.get(), speck)) return mask;
  return PixPtr(pixSelectBySize(mask.get(), speck, speck, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr));
}

std::vector<DocumentPart> DocumentParts(PIX* mask, int min_size, int join) {
  std::vector<DocumentPart> parts;
  // Closing joins what belongs together (a document whose paper matches
  // the lid in places); each part's own mask holds only that part.
  PixPtr joined(pixCloseSafeBrick(nullptr, mask, join, join));
  if (!joined) return parts;
  PIXA* own = nullptr;
  BOXA* boxes = pixConnComp(joined.get(), &own, 8);
  if (!boxes || !own) {
    boxaDestroy(&boxes);
    pixaDestroy(&own);
    return parts;
  }
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    if (w < min_size || h < min_size) continue;
    PixPtr part(pixaGetPix(own, i, L_CLONE));
    if (part) parts.push_back({x, y, w, h, std::move(part)});
  }
  boxaDestroy(&boxes);
  pixaDestroy(&own);
  return InReadingOrder(std::move(parts));
}

bool WholeDocument(PIX* mask, DocumentPart* part) {
  BOX* box = nullptr;
  if (pixClipToForeground(mask, nullptr, &box) != 0 || !box) return false;
  boxGetGeometry(box, &part->x, &part->y, &part->w, &part->h);
  PIX* own = pixClipRectangle(mask, box, nullptr);
  boxDestroy(&box);
  if (!own) return false;
  part->mask.reset(own);
  return true;
}
