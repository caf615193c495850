// The frame header (SOF segment) of a JPEG stream: the geometry a decoder
// will give the stream's lines.
#ifndef KS_JPEG_FRAME_HEADER_H
#define KS_JPEG_FRAME_HEADER_H

#include <cstdint>

#include "ks_base_types.h"

struct JpegFrameGeometry {
  uint32_t width, height, components;
};

// Reads the first frame header of the stream, walking its segments from the
// start-of-image marker; false when the stream holds none within `size`
// bytes or the header is cut short. The bytes are untrusted: every length
// is checked against `size`.
bool ReadJpegFrameHeader(const BYTE* jpeg, uint64_t size, JpegFrameGeometry* out);

#endif
