#include "scan/jpeg/jpeg_stream_geometry.h"

#include <cstring>

#include "loading/image_library_binding.h"
#include "nidata.h"

bool ReadJpegStreamGeometry(const BYTE* jpeg, uint64_t size, JpegStreamGeometry* out) {
  if (!g_JpegDecoder || !jpeg || size == 0 || size > UINT32_MAX) return false;
  NIDATA ni;
  std::memset(&ni, 0, sizeof ni);
  unsigned long n = static_cast<unsigned long>(size);
  long status = 0;
  // Without a place for the lines the decoder only reads the stream's
  // headers and reports their geometry; it does not write to the stream.
  if (g_JpegDecoder(const_cast<BYTE*>(jpeg), nullptr, &ni, &n, &status) != 0) return false;
  out->width = ni.InImage.Pixel;
  out->height = ni.InImage.Line;
  out->bits_per_pixel = ni.InImage.BitsPerPixel;
  out->bytes_per_line = ni.InImage.BytesPerLine;
  return true;
}
