// Fuzz target: the frame header of a device's JPEG stream from arbitrary
// bytes. The header's reader must find the same frame header as a reading
// of the bytes here, or none when that reading finds none, and report its
// fields as they stand in the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "independent_frame_reader.h"
#include "scan/jpeg/jpeg_frame_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JpegFrameGeometry g{0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
  const bool found = ReadJpegFrameHeader(data, size, &g);
  const IndependentFrame f = ReadFrameIndependently(data, size);
  if (found != f.found) std::abort();
  if (found && (g.width != f.width || g.height != f.height || g.components != f.components)) std::abort();
  return 0;
}
