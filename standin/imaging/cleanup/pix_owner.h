// Owning handle of a Leptonica image, so that every early return of the
// clean-up steps releases what it made.
#ifndef KS_IMAGING_CLEANUP_PIX_OWNER_H
#define KS_IMAGING_CLEANUP_PIX_OWNER_H

#include <leptonica/allheaders.h>

#include <memory>

struct PixDestroyer {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixOwner = std::unique_ptr<PIX, PixDestroyer>;

#endif
