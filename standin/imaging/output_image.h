// A result image of the processing functions and its hand-over: packed
// lines, delivered either into a buffer the library allocates (released by
// the caller with FreeMemory) or into the caller's own buffer, which may be
// the input itself; the output part of NIDATA then describes it.
#ifndef KS_IMAGING_OUTPUT_IMAGE_H
#define KS_IMAGING_OUTPUT_IMAGE_H

#include <cstdint>
#include <new>
#include <vector>

#include "nidata.h"
#include "page_image.h"

struct OutputImage {
  std::vector<BYTE> bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t stride = 0;
  int bits = 0;

  BYTE* Line(uint32_t y) { return bytes.data() + y * stride; }
};

// A zero-filled packed image; false when it cannot be had.
bool MakeOutput(OutputImage* image, int bits, uint32_t width, uint32_t height);
// A packed copy of a region of a page.
bool CopyRegion(const PageImage& page, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                OutputImage* image);

// Hands the image over through *out (a null *out asks the library to
// allocate; a null out asks for no image) and describes it in the output
// part of ni: mode, width, height and, for 1 bit, the line length.
long DeliverImage(const OutputImage& image, void** out, NIDATA* ni, long* status);

// Hands a page over unchanged, as DeliverImage does, without a copy of
// its own on the way.
long DeliverPage(const PageImage& page, void** out, NIDATA* ni, long* status);

// The result of a request that could not be met for want of memory.
long OutOfMemory(long* status);

// Runs an exported function's body; memory that runs out inside a
// container ends it as OutOfMemory instead of escaping through C callers.
template <class Body>
long GuardMemory(long* status, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return OutOfMemory(status);
  }
}

#endif
