/*
 * Builds packed result images and hands them to C callers with a matching record in NIDATA. A
 * result is allocated by MakeOutput, filled, then delivered by copy or by giving up its block; an
 * unchanged grey or colour page skips that and is moved line by line straight to its target. The
 * record is written only after the pixels, if asked for, are in place, so running out of memory
 * leaves it untouched.
 */
#include "output_image.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/jpg_result.h"
#include "runtime/memory.h"

namespace {
WORD ModeOf(int bits) {
  if (bits == 24) return NI_MODE_RGB24;
  return bits == 8 ? NI_MODE_GRAY : NI_MODE_BW;
}

void Describe(const OutputImage& image, NIDATA* ni) {
  NIDATA_OUTIMAGE& o = ni->OutImage;
  // The old mode and the JPEG flag are cleared before the new mode is set; the other bits of
  // OutMode stay as the caller left them.
  o.OutMode = static_cast<WORD>((o.OutMode & ~NI_MODE_MASK & ~NI_OUTMODE_JPEG) | ModeOf(image.bits));
  o.ImageWidth = image.width;
  o.ImageHeight = image.height;
  if (image.bits == 1) o.BW.BytesPerLine = static_cast<WORD>(image.stride);
}
}  // namespace

void ImageBytes::Free::operator()(BYTE* block) const { jpgFreeCallerMemory(block); }

bool ImageBytes::Allocate(uint64_t size) {
  // Released first, so that the old and the new block are not held at once.
  block_.reset();
  size_ = 0;
  // A block of at least one byte, so that an allocated image never has a
  // null buffer.
  block_.reset(static_cast<BYTE*>(AllocateMemory(nullptr, size ? size : 1, 0)));
  if (!block_) return false;
  size_ = size;
  return true;
}

BYTE* ImageBytes::Release() {
  // Cleared along with the pointer, so that the emptied object does not claim bytes it no longer
  // owns.
  size_ = 0;
  return block_.release();
}

bool MakeOutput(OutputImage* image, int bits, uint32_t width, uint32_t height) {
  const uint64_t stride = PackedLineBytes(bits, width);
  uint64_t total = 0;
  if (!jpg::sizeProduct(stride, height, &total) || !image->bytes.Allocate(total)) return false;
  if (bits == 1) std::memset(image->bytes.data(), 0, total);
  image->width = width;
  image->height = height;
  image->stride = stride;
  image->bits = bits;
  return true;
}

bool CopyRegion(const PageImage& page, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                OutputImage* image) {
  if (!MakeOutput(image, page.bits, width, height)) return false;
  for (uint32_t y = 0; y < height; ++y) {
    // Nothing here clips the region: left + width and top + height must stay within the page.
    const BYTE* src = page.Line(top + y);
    BYTE* dst = image->Line(y);
    if (page.bits != 1) {
      const uint64_t bytes_per_pixel = page.bits / 8;
      std::memcpy(dst, src + left * bytes_per_pixel, image->stride);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = left + x;
      // Bits move one by one because left need not fall on a byte: with left = 3, bit 0x10 of
      // source byte 0 becomes bit 0x80 of output byte 0. Only set bits are written, which relies
      // on MakeOutput having cleared the lines.
      if (src[sx / 8] & (0x80u >> (sx % 8))) dst[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
    }
  }
  return true;
}

long DeliverImage(const OutputImage& image, void** out, NIDATA* ni, long* status) {
  if (out) {
    void* target = *out;
    if (!target) {
      target = AllocateMemory(nullptr, image.bytes.size(), 0);
      if (!target) return OutOfMemory(status);
      *out = target;
    }
    // The caller's buffer may be the input itself: the result was built
    // apart and is only now written over it.
    std::memcpy(target, image.bytes.data(), image.bytes.size());
  }
  Describe(image, ni);
  jpg::putStatus(status, jpg::kStNone);
  return jpg::kMsgOk;
}

long DeliverImage(OutputImage&& image, void** out, NIDATA* ni, long* status) {
  // Only a request for a new block can take over the image's own; a null out or a caller's buffer
  // goes through the copying overload.
  if (!out || *out) return DeliverImage(static_cast<const OutputImage&>(image), out, ni, status);
  OutputImage kept = std::move(image);
  *out = kept.bytes.Release();
  // Describe reads only the sizes and the depth, so it still works after the block has been given
  // up.
  Describe(kept, ni);
  jpg::putStatus(status, jpg::kStNone);
  return jpg::kMsgOk;
}

long DeliverPage(const PageImage& page, void** out, NIDATA* ni, long* status) {
  if (page.bits == 1) {
    // Bits beyond the width are cleared in a copy of their own.
    OutputImage copy;
    if (!CopyRegion(page, 0, 0, page.width, page.height, &copy)) return OutOfMemory(status);
    return DeliverImage(std::move(copy), out, ni, status);
  }
  // Carries the sizes and depth for Describe; its bytes stay unallocated.
  OutputImage shape;
  shape.width = page.width;
  shape.height = page.height;
  shape.stride = PackedLineBytes(page.bits, page.width);
  shape.bits = page.bits;
  uint64_t total = 0;
  if (!jpg::sizeProduct(shape.stride, page.height, &total)) return OutOfMemory(status);
  if (out) {
    BYTE* target = static_cast<BYTE*>(*out);
    if (!target) {
      target = static_cast<BYTE*>(AllocateMemory(nullptr, total, 0));
      if (!target) return OutOfMemory(status);
      *out = target;
    }
    // Into the input itself each packed line lands at or before its
    // source and after every line already moved.
    for (uint32_t y = 0; y < page.height; ++y) std::memmove(target + y * shape.stride, page.Line(y), shape.stride);
  }
  Describe(shape, ni);
  jpg::putStatus(status, jpg::kStNone);
  return jpg::kMsgOk;
}

long OutOfMemory(long* status) {
  jpg::putStatus(status, jpg::kStNoMemory);
  return jpg::kMsgNoMemory;
}
