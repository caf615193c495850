// Where the documents lie on a page: the pixels that stand out from the
// scanner's background level, cleaned of dust, and their connected parts.
#ifndef KS_IMAGING_DOCUMENT_MASK_H
#define KS_IMAGING_DOCUMENT_MASK_H

#include <cstdint>
#include <vector>

#include "nidata.h"
#include "pix_image.h"

// The background level to compare against: the given level on the feeder,
// whose backing the device reports; on the flatbed (where no level is
// given) the most common level along the page's border, the lid.
int BackgroundLevel(const PIX* grey, const NIDATA_INIMAGE& in);

// A light sheet on a light backing differs from it by little (a cream
// sheet on a light-grey feeder backing by about 15 levels), so the
// tolerance stays small; the speck removal keeps noise out.
constexpr int kBackgroundTolerance = 10;
// Whether a grey level belongs to a document rather than the background.
inline bool DiffersFromBackground(int level, int background) {
  return level < background - kBackgroundTolerance || level > background + kBackgroundTolerance;
}

// 1 bpp: set where the grey level differs from the background by more than
// the tolerance, with specks smaller than `speck` pixels both ways removed.
PixPtr DocumentMask(PIX* grey, int background, int speck);

// The mask without its 8-connected parts smaller than `speck` pixels both
// ways. Null when memory runs out.
PixPtr WithoutSpecks(PixPtr mask, int speck);

// The smallest part that still counts as a document, in pixels: a
// thirtieth of an inch, at least three pixels.
int SpeckSize(WORD dpi);

// One document: its box on the page and its own mask (the size of the
// box).
struct DocumentPart {
  int x, y, w, h;
  PixPtr mask;
};

// The documents of a flatbed multi-crop in reading order (rows from the
// top, each row from the left), each at least `min_size` pixels both ways; parts
// closer than `join` pixels count as one.
std::vector<DocumentPart> DocumentParts(PIX* mask, int min_size, int join);

// The whole mask as one document (a single-document crop): the box around
// every set pixel; none when the mask is empty.
bool WholeDocument(PIX* mask, DocumentPart* part);

#endif
