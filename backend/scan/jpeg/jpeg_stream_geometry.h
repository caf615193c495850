// The geometry of the lines the image library's JPEG decoder makes of a
// stream, as the decoder itself reads the stream.
#ifndef KS_JPEG_STREAM_GEOMETRY_H
#define KS_JPEG_STREAM_GEOMETRY_H

#include <cstdint>

#include "ks_base_types.h"

struct JpegStreamGeometry {
  uint32_t width, height, bits_per_pixel, bytes_per_line;
};

// Asks the decoder for the stream's geometry without decoding it; false when
// it cannot read the stream or is not bound. A stream may hold more than one
// frame header, lines past garbage or a line count of its own at the end of
// the scan, and only the decoder's reading tells the lines it will make.
bool ReadJpegStreamGeometry(const BYTE* jpeg, uint64_t size, JpegStreamGeometry* out);

#endif
