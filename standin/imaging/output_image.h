// A result image of the processing functions and its hand-over: packed
// lines, delivered either into a buffer the library allocates (released by
// the caller with FreeMemory) or into the caller's own buffer, which may be
// the input itself; the output part of NIDATA then describes it.
#ifndef KS_IMAGING_OUTPUT_IMAGE_H
#define KS_IMAGING_OUTPUT_IMAGE_H

#include <cstdint>
#include <memory>
#include <new>

#include "nidata.h"
#include "page_image.h"

// The pixels of a result: a block of the allocator whose buffers callers
// release with FreeMemory, so that a finished result is handed over as it
// is instead of copied once more. Not cleared when allocated: a page-sized
// clear costs as much as writing the page.
class ImageBytes {
 public:
  // False when the block cannot be had; the old block is released.
  bool Allocate(uint64_t size);
  BYTE* data() { return block_.get(); }
  const BYTE* data() const { return block_.get(); }
  uint64_t size() const { return size_; }
  // Gives up the block to a caller, who releases it with FreeMemory.
  BYTE* Release();

 private:
  struct Free {
    void operator()(BYTE* block) const;
  };
  std::unique_ptr<BYTE, Free> block_;
  uint64_t size_ = 0;
};

struct OutputImage {
  ImageBytes bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t stride = 0;
  int bits = 0;

  BYTE* Line(uint32_t y) { return bytes.data() + y * stride; }
};

// A packed image; false when it cannot be had. The lines of a 1-bit image
// are cleared (its writers set bits); grey and colour lines are left as
// they come, for the caller to write every byte.
bool MakeOutput(OutputImage* image, int bits, uint32_t width, uint32_t height);
// A packed copy of a region of a page.
bool CopyRegion(const PageImage& page, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                OutputImage* image);

// Hands the image over through *out (a null *out asks the library to
// allocate; a null out asks for no image) and describes it in the output
// part of ni: mode, width, height and, for 1 bit, the line length.
long DeliverImage(const OutputImage& image, void** out, NIDATA* ni, long* status);
// As above; a null *out gets the image's own block, without a copy.
long DeliverImage(OutputImage&& image, void** out, NIDATA* ni, long* status);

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
