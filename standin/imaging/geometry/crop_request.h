// The crop request of NIDATA's output part (AutoCrop, Rotate, AO.AOMode,
// AdjCrop, the grey and colour backgrounds, EdgeCleanup bit 1 with Edge)
// carried out on a page: each document found against the background is
// turned upright, cropped with the margins and, when asked, oriented.
#ifndef KS_IMAGING_CROP_REQUEST_H
#define KS_IMAGING_CROP_REQUEST_H

#include <vector>

#include "nidata.h"
#include "output_image.h"
#include "page_image.h"
#include "document_mask.h"
#include "pix_image.h"

// Whether the request is one the library knows: Rotate 0 to 2, and with 2
// an orientation mode it has. On false *status holds the detail.
bool CropRequestValid(const NIDATA& ni, long* status);

// The documents of the page, upright and cropped: one image, or with
// `several` one per document on the flatbed. A page without any document,
// or whose documents show only their print (the paper reads as the
// backing), gives itself with its edges as they are. False when memory
// runs out.
bool CropDocuments(const PageImage& page, const NIDATA& ni, bool several, std::vector<OutputImage>* images);

// Whether the crop request asks for every document of the flatbed apart.
bool WantsSeveral(const NIDATA& ni);

// The page's grey Leptonica image and its documents' mask, shared by the
// functions that look for the documents.
struct PageDocuments {
  PixPtr grey;
  PixPtr mask;
  int speck = 3;
  int dpi = 0;
};
bool FindDocuments(const PageImage& page, const NIDATA_INIMAGE& in, PageDocuments* found);
// The flatbed parts of a page that count as documents.
std::vector<DocumentPart> FlatbedDocuments(const PageDocuments& found);

#endif
