// Fuzz target: the frame header of a device's JPEG stream from arbitrary
// bytes. Whatever it reports must come from a segment that lies wholly
// inside the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scan/jpeg/jpeg_frame_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JpegFrameGeometry g{};
  if (!ReadJpegFrameHeader(data, size, &g)) return 0;
  // The fields are 16 and 8 bits wide in the stream.
  if (g.width > 0xFFFF || g.height > 0xFFFF || g.components > 0xFF) std::abort();
  // A frame header of the smallest length holds 10 bytes after the start of image.
  if (size < 12) std::abort();
  return 0;
}
