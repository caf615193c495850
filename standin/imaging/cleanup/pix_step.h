// The common frame of the clean-up functions: the page described by NIDATA
// as a Leptonica image, a step on it, and the step's result handed over as
// the function's output image.
#ifndef KS_IMAGING_CLEANUP_PIX_STEP_H
#define KS_IMAGING_CLEANUP_PIX_STEP_H

#include <cstdint>

#include "nidata.h"
#include "output_image.h"
#include "page_image.h"
#include "pix_image.h"

// The result of a request the function cannot take (a mode it does not
// know, a missing argument): detail "wrong argument", nothing written.
long RefuseRequest(long* status);

// Hands `result` over through *dst as ReadPage's caller asked; the
// failure of a step (a null result) is reported as want of memory.
long DeliverPix(PIX* result, void** dst, NIDATA* ni, long* status);

// A packed image in a buffer that the step does not own.
struct PackedView {
  BYTE* data;
  uint32_t width, height;
  uint64_t stride;
  int bits;
  BYTE* Line(uint32_t y) const { return data + y * stride; }
};

// For steps that keep the page's size and depth and change few of its
// pixels: copies the page, packed, straight into the buffer the caller
// receives (the library's own when *dst is null, else the caller's, which
// may be the input itself), lets `edit` change it there and describes it
// in NIDATA's output part. A page copy less than building the result
// apart; `edit` must not read the input page any more.
template <class Edit>
long DeliverEditedCopy(const PageImage& page, void** dst, NIDATA* ni, long* status, Edit edit);

// The parts of DeliverEditedCopy that need no template.
bool CopyPageInto(const PageImage& page, void** dst, bool* allocated, PackedView* view);
void ReleaseCopy(void** dst, bool allocated);
long DescribeCopy(const PackedView& view, NIDATA* ni, long* status);

template <class Edit>
long DeliverEditedCopy(const PageImage& page, void** dst, NIDATA* ni, long* status, Edit edit) {
  void* none = nullptr;
  void** target = dst ? dst : &none;  // no image asked for: edit a copy of our own, then drop it
  bool allocated = false;
  PackedView view;
  if (!CopyPageInto(page, target, &allocated, &view)) return OutOfMemory(status);
  if (!edit(view)) {
    ReleaseCopy(target, allocated);
    return OutOfMemory(status);
  }
  if (!dst) ReleaseCopy(target, allocated);
  return DescribeCopy(view, ni, status);
}

#endif
