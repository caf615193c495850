// Small pages for the stand-in image library's processing functions, and a
// fixture that loads the built library and binds its names the way the
// backend does, so that every call goes through the backend's wrapper.
#ifndef KS_TEST_IMAGING_PROCESSING_FIXTURE_H
#define KS_TEST_IMAGING_PROCESSING_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "loading/image_library_binding.h"
#include "nidata.h"

// A raw page and its description, as the backend fills it for a call.
struct TestPage {
  int bits = 8;
  uint32_t width = 0, height = 0, stride = 0;
  std::vector<BYTE> bytes;
  NIDATA ni = {};

  // A page of one grey level (colour: R = G = B) or, for 1 bit, all white
  // (level >= 128) or all black; `padding` bytes end every line.
  TestPage(int bits, uint32_t width, uint32_t height, BYTE level, uint32_t padding = 0);
  void SetRgb(uint32_t x, uint32_t y, BYTE r, BYTE g, BYTE b);
  void SetLevel(uint32_t x, uint32_t y, BYTE level);  // grey, colour grey, or 1 bit by level >= 128
  void FillRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, BYTE level);
  void FillRectRgb(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, BYTE r, BYTE g, BYTE b);
};

// A packed result image of the library, read back.
struct Result {
  int bits;
  uint32_t width, height;
  const BYTE* data;
  uint64_t Stride() const { return (static_cast<uint64_t>(width) * bits + 7) / 8; }
  BYTE Level(uint32_t x, uint32_t y) const;  // grey or 1 bit (0 or 255)
  const BYTE* Rgb(uint32_t x, uint32_t y) const { return data + y * Stride() + 3u * x; }
};

// The description of the library's output, checked against the image it
// says it made.
Result ResultOf(const BYTE* data, const NIDATA& ni);

class ImagingProcessing : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void* library_ = nullptr;
};

#endif
