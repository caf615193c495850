#include "crop_request.h"

#include <algorithm>

#include "document_mask.h"
#include "edge_fill.h"
#include "imaging_details.h"
#include "page_orientation.h"
#include "runtime/jpg_result.h"
#include "upright_document.h"

namespace {
constexpr BYTE kRotateOriented = 2;
constexpr BYTE kFillEdges = 0x02;

// A flatbed document is at least a quarter of an inch both ways; documents
// closer than a fiftieth of an inch are taken as one.
int LeastDocument(int dpi) { return std::max(8, dpi / 4); }
int JoinDistance(int dpi) { return std::max(1, dpi / 50); }

// Orients an upright document when the request asks for it; a document
// whose text is not found stays as it is.
PixPtr Oriented(PixPtr image, const NIDATA& ni, int dpi) {
  if (ni.OutImage.Rotate != kRotateOriented) return image;
  OrientationMode mode;
  if (!OrientationModeOf(ni.OutImage.AO.AOMode, &mode)) return image;
  PixPtr grey(pixGetDepth(image.get()) == 8 ? pixClone(image.get()) : pixConvertTo8(image.get(), 0));
  if (!grey) return image;
  const Orientation o = DetectOrientation(grey.get(), dpi, mode);
  if (!o.known || o.clockwise_quarters == 0) return image;
  PixPtr turned = TurnQuarters(image.get(), o.clockwise_quarters);
  return turned ? std::move(turned) : std::move(image);
}

bool Finish(PixPtr image, const NIDATA& ni, std::vector<OutputImage>* images) {
  OutputImage out;
  if (!image || !OutputFromPix(image.get(), &out)) return false;
  if (ni.OutImage.EdgeCleanup & kFillEdges) FillEdges(&out, ni.OutImage.Edge, ni.OutImage);
  images->push_back(std::move(out));
  return true;
}
}  // namespace

bool CropRequestValid(const NIDATA& ni, long* status) {
  const NIDATA_OUTIMAGE& o = ni.OutImage;
  OrientationMode mode;
  if (o.Rotate > kRotateOriented || (o.Rotate == kRotateOriented && !OrientationModeOf(o.AO.AOMode, &mode))) {
    jpg::putStatus(status, jpg::kStUnsupportedField);
    return false;
  }
  return true;
}

bool WantsSeveral(const NIDATA& ni) {
  return ni.InImage.ScanType == 0 && (ni.OutImage.AutoCrop & NI_AUTOCROP_MULTI) != 0;
}

bool FindDocuments(const PageImage& page, const NIDATA_INIMAGE& in, PageDocuments* found) {
  found->dpi = in.XRes;
  found->speck = SpeckSize(in.XRes);
  found->grey = GreyPixFromPage(page);
  found->pix = PixFromPage(page, in.XRes, in.YRes);
  if (!found->grey || !found->pix) return false;
  found->mask = DocumentMask(found->grey.get(), BackgroundLevel(found->grey.get(), in), found->speck);
  return found->mask != nullptr;
}

std::vector<DocumentPart> FlatbedDocuments(const PageDocuments& found) {
  return DocumentParts(found.mask.get(), LeastDocument(found.dpi), JoinDistance(found.dpi));
}

bool CropDocuments(const PageImage& page, const NIDATA& ni, bool several, std::vector<OutputImage>* images) {
  PageDocuments found;
  if (!FindDocuments(page, ni.InImage, &found)) return false;
  std::vector<DocumentPart> parts;
  if (several) {
    parts = FlatbedDocuments(found);
  } else {
    DocumentPart whole;
    if (WholeDocument(found.mask.get(), &whole)) parts.push_back(std::move(whole));
  }
  // No document: the page as it is.
  if (parts.empty()) return Finish(std::move(found.pix), ni, images);
  const Fill fill = CropFill(ni.OutImage);
  for (const DocumentPart& part : parts) {
    UprightResult r = UprightDocument(found.pix.get(), part, ni.OutImage.AdjCrop, fill);
    if (!r.image) return false;
    if (!Finish(Oriented(std::move(r.image), ni, found.dpi), ni, images)) return false;
  }
  return true;
}
