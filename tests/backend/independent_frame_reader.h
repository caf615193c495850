// The fuzz targets' own reading of a JPEG stream's first frame header, kept
// apart from the backend's so that the two can be compared: walk the
// segments from SOI; fill bytes and the markers without a length are
// stepped over; SOS or EOI before any SOFn means there is none.
#ifndef KS_TESTS_INDEPENDENT_FRAME_READER_H
#define KS_TESTS_INDEPENDENT_FRAME_READER_H

#include <cstddef>
#include <cstdint>

struct IndependentFrame {
  bool found = false;
  size_t at = 0;  // offset of the SOFn marker
  uint32_t width = 0, height = 0, components = 0;
};

inline IndependentFrame ReadFrameIndependently(const uint8_t* d, size_t n) {
  IndependentFrame f;
  if (!d || n < 4 || d[0] != 0xFF || d[1] != 0xD8) return f;
  const auto be16 = [d](size_t i) { return static_cast<uint32_t>(d[i]) << 8 | d[i + 1]; };
  size_t i = 2;
  while (i + 4 <= n && d[i] == 0xFF) {
    const uint8_t m = d[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    if (m == 0xDA || m == 0xD9) break;
    const size_t len = be16(i + 2);
    if (len < 2 || i + 2 + len > n) break;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (len >= 8) {
        f.found = true;
        f.at = i;
        f.height = be16(i + 5);
        f.width = be16(i + 7);
        f.components = d[i + 9];
      }
      break;
    }
    i += 2 + len;
  }
  return f;
}

#endif
