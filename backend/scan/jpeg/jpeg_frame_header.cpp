#include "scan/jpeg/jpeg_frame_header.h"

namespace {

constexpr BYTE kMarker = 0xFF;
constexpr BYTE kStartOfImage = 0xD8;
constexpr BYTE kStartOfScan = 0xDA;
constexpr BYTE kEndOfImage = 0xD9;

// SOF0 to SOF15, without DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsFrameHeader(BYTE code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

// Markers that stand alone, without a length: TEM and RST0-RST7.
bool StandsAlone(BYTE code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

uint32_t Be16(const BYTE* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

}  // namespace

bool ReadJpegFrameHeader(const BYTE* jpeg, uint64_t size, JpegFrameGeometry* out) {
  if (!jpeg || size < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return false;
  uint64_t at = 2;
  while (at + 4 <= size) {
    if (jpeg[at] != kMarker) return false;
    const BYTE code = jpeg[at + 1];
    if (code == kMarker) {  // fill byte before a marker
      ++at;
      continue;
    }
    if (StandsAlone(code)) {
      at += 2;
      continue;
    }
    if (code == kStartOfScan) return false;  // the scan data start before any frame header
    if (code == kEndOfImage) return false;   // the image ends before any frame header
    const uint32_t length = Be16(jpeg + at + 2);
    if (length < 2 || at + 2 + length > size) return false;
    if (IsFrameHeader(code)) {
      // length, precision, height, width, components
      if (length < 8) return false;
      const BYTE* f = jpeg + at + 4;
      out->height = Be16(f + 1);
      out->width = Be16(f + 3);
      out->components = f[5];
      return true;
    }
    at += 2 + length;
  }
  return false;
}
