// How large the page buffers and how many page slots a job gets.
#ifndef KS_PAGE_BUFFER_SIZING_H
#define KS_PAGE_BUFFER_SIZING_H

#include <cstdint>

#include "flat_records.h"
#include "ksapi_records.h"

// The part of a scan request that decides the page size.
struct PageGeometry {
  uint32_t pixels;  // PixelNum
  uint32_t lines;   // LineNum
  uint32_t bits;    // BitsPerPixel
  uint32_t xres;    // XRes
};

PageGeometry GeometryOf(const SCANPARAMETER_VER200& request);
PageGeometry GeometryOf(const SCANPARAMETER& request);

// A bilevel request's pixels are rounded up to whole bytes in the request
// itself; false when the rounded count does not fit the request's field.
bool RoundBilevelPixels(SCANPARAMETER_VER200* request);
bool RoundBilevelPixels(SCANPARAMETER* request);

// Bytes of one page: as scanned, or enlarged to `requested_res` when the
// device scans at a lower resolution; `extra` is added on top. 0 when the
// request has no resolution, UINT64_MAX when the size does not fit 64 bits.
uint64_t PageBufferSize(const PageGeometry& g, uint32_t requested_res, uint64_t extra);

// Room the newer interface's JPEG transfer needs beyond the page.
constexpr uint64_t KS_JPEG_TRANSFER_EXTRA = 4096;

// One slot for long paper or above 600 dpi, else four.
unsigned PageSlotCount(bool long_paper, uint32_t requested_res);

#endif
