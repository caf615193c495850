#include "crop_request.h"

#include <algorithm>

#include "document_mask.h"
#include "document_orientation.h"
#include "edge_fill.h"
#include "imaging_details.h"
#include "page_orientation.h"
#include "paper_found.h"
#include "reduced_search.h"
#include "runtime/jpg_result.h"
#include "streak_removal.h"
#include "upright_document.h"

namespace {
constexpr BYTE kRotateOriented = 2;
constexpr BYTE kFillEdges = 0x02;
constexpr BYTE kRemoveBadPixels = 0x01;

// A flatbed document is at least a quarter of an inch both ways; documents
// closer than a fiftieth of an inch are taken as one.
int LeastDocument(int dpi) { return std::max(8, dpi / 4); }
int JoinDistance(int dpi) { return std::max(1, dpi / 50); }

// Orients an upright document when the request asks for it; a document
// whose text is not found stays as it is.
bool Oriented(OutputImage* image, const NIDATA& ni, int dpi) {
  if (ni.OutImage.Rotate != kRotateOriented) return true;
  OrientationMode mode;
  if (!OrientationModeOf(ni.OutImage.AO.AOMode, &mode)) return true;
  const PageImage view = PageOf(*image);
  const Orientation o = DetectOrientation(view, dpi, mode);
  if (!o.known || o.clockwise_quarters == 0) return true;
  PixPtr pix = PixFromPage(view);
  PixPtr turned = pix ? TurnQuarters(pix.get(), o.clockwise_quarters) : nullptr;
  OutputImage out;
  if (!turned || !OutputFromPix(turned.get(), &out)) return false;
  *image = std::move(out);
  return true;
}

// `oriented`: the orientation is already part of the image; `sheet_edges`:
// its edges are the sheet's, where the backing's shadow may be filled over
// (a page whose sheet was not found keeps its edges, print and all).
bool Finish(OutputImage image, const NIDATA& ni, int dpi, bool oriented, bool sheet_edges,
            std::vector<OutputImage>* images) {
  if (ni.OutImage.BadPixelRemoval & kRemoveBadPixels) RemoveStreaks(&image);
  if (!oriented && !Oriented(&image, ni, dpi)) return false;
  if (sheet_edges && (ni.OutImage.EdgeCleanup & kFillEdges)) FillEdges(&image, ni.OutImage.Edge, ni.OutImage);
  images->push_back(std::move(image));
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
  if (!found->grey) return false;
  found->mask = DocumentMask(found->grey.get(), BackgroundLevel(found->grey.get(), in), found->speck);
  return found->mask != nullptr;
}

std::vector<DocumentPart> FlatbedDocuments(const PageDocuments& found) {
  return DocumentParts(found.mask.get(), LeastDocument(found.dpi), JoinDistance(found.dpi));
}

namespace {
// Whether every document shows its paper. Where one shows only its print,
// the page's sheets cannot be told from the backing: the documents are
// left as none, and the page stays whole.
bool AllPaper(const std::vector<DocumentPart>& parts) {
  for (const DocumentPart& part : parts)
    if (!PaperFound(part.mask.get())) return false;
  return true;
}

// The documents of a large page, found on its reduced copy and measured
// at full resolution along their edges. False when memory runs out.
bool ReducedDocuments(const PageImage& page, const NIDATA_INIMAGE& in, int factor, bool several,
                      std::vector<DocumentPart>* parts) {
  PixPtr grey = ReducedGreyPix(page, factor);
  if (!grey) return false;
  const int background = BackgroundLevel(grey.get(), in);
  const int speck = SpeckSize(in.XRes);
  PixPtr mask = DocumentMask(grey.get(), background, std::max(1, speck / factor));
  if (!mask) return false;
  std::vector<DocumentPart> coarse;
  if (several) {
    coarse = DocumentParts(mask.get(), std::max(1, LeastDocument(in.XRes) / factor),
                           std::max(1, JoinDistance(in.XRes) / factor));
  } else {
    DocumentPart whole;
    if (WholeDocument(mask.get(), &whole)) coarse.push_back(std::move(whole));
  }
  if (!AllPaper(coarse)) return true;
  for (const DocumentPart& part : coarse) {
    DocumentPart fine;
    if (FineDocumentPart(page, background, speck, factor, part, &fine)) parts->push_back(std::move(fine));
  }
  return true;
}

// The documents of the page at full resolution.
bool FullDocuments(const PageImage& page, const NIDATA_INIMAGE& in, bool several, std::vector<DocumentPart>* parts) {
  PageDocuments found;
  if (!FindDocuments(page, in, &found)) return false;
  if (several) {
    *parts = FlatbedDocuments(found);
  } else {
    DocumentPart whole;
    if (WholeDocument(found.mask.get(), &whole)) parts->push_back(std::move(whole));
  }
  if (!AllPaper(*parts)) parts->clear();
  return true;
}
}  // namespace

bool CropDocuments(const PageImage& page, const NIDATA& ni, bool several, std::vector<OutputImage>* images) {
  const int dpi = ni.InImage.XRes;
  const int factor = ReductionFactor(page, dpi);
  std::vector<DocumentPart> parts;
  const bool found = factor > 1 ? ReducedDocuments(page, ni.InImage, factor, several, &parts)
                                : FullDocuments(page, ni.InImage, several, &parts);
  if (!found) return false;
  // No document, or none that stands out from the backing: the page as it
  // is, since a box found from the print alone would cut into the page.
  if (parts.empty()) {
    OutputImage whole;
    return CopyRegion(page, 0, 0, page.width, page.height, &whole) &&
           Finish(std::move(whole), ni, dpi, false, false, images);
  }
  const Fill fill = CropFill(ni.OutImage);
  for (const DocumentPart& part : parts) {
    // Turned by its text where that can be read first, in the same pass.
    const UprightPlan plan = PlanUpright(part, ni.OutImage.AdjCrop);
    int quarters = 0;
    const bool oriented = OrientBeforeSampling(page, plan, fill, ni, &quarters);
    OutputImage image;
    if (!SampleUpright(page, plan, fill, quarters, &image)) return false;
    if (!Finish(std::move(image), ni, dpi, oriented, true, images)) return false;
  }
  return true;
}
