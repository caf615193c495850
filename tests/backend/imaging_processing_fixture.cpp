/*
 * Builds raw input pages with a matching description, reads the library's packed results back, and
 * loads the library for each test. A TestPage sets its pixel bytes and its NIDATA together, so the
 * two agree when a test passes them to a wrapper. ResultOf then turns the output half of that
 * description into a Result, whose accessors find pixels in the returned data. The fixture has to
 * bind the names before a wrapper is called.
 */
#include "imaging_processing_fixture.h"

#include <dlfcn.h>

#include <cstring>

#include "loading/image_library_binding.h"

TestPage::TestPage(int bits_, uint32_t width_, uint32_t height_, BYTE level, uint32_t padding)
    : bits(bits_), width(width_), height(height_) {
  // Bits are rounded up to whole bytes before the padding is added: 10 pixels at 1 bit take (10 +
  // 7) / 8 = 2 bytes. The product is formed in 64 bits so that a large width cannot wrap.
  stride = static_cast<uint32_t>((static_cast<uint64_t>(width) * bits + 7) / 8) + padding;
  bytes.assign(static_cast<size_t>(stride) * height, 0);
  // Grey and colour lines take the level in every byte of their pixels.
  if (bits != 1) {
    // Only the pixel bytes are set; the padding at the end of each line stays 0.
    for (uint32_t y = 0; y < height; ++y) std::memset(bytes.data() + size_t{y} * stride, level, size_t{width} * (bits / 8));
  } else {
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) SetLevel(x, y, level);
  }
  std::memset(&ni, 0, sizeof ni);
  ni.InImage.ScanType = 1;
  ni.InImage.ScanMode = bits == 24 ? NI_MODE_RGB24 : (bits == 8 ? NI_MODE_GRAY : NI_MODE_BW);
  ni.InImage.BitsPerPixel = static_cast<BYTE>(bits);
  ni.InImage.SamplePerPixel = bits == 24 ? 3 : 1;
  ni.InImage.Pixel = width;
  ni.InImage.Line = height;
  ni.InImage.BytesPerLine = stride;
  ni.InImage.XRes = ni.InImage.YRes = 300;
  ni.InImage.CurPages = 1;
}

void TestPage::SetRgb(uint32_t x, uint32_t y, BYTE r, BYTE g, BYTE b) {
  BYTE* p = bytes.data() + static_cast<size_t>(y) * stride + 3u * x;
  p[0] = r, p[1] = g, p[2] = b;
}

void TestPage::SetLevel(uint32_t x, uint32_t y, BYTE level) {
  BYTE* line = bytes.data() + static_cast<size_t>(y) * stride;
  if (bits == 24) return SetRgb(x, y, level, level, level);
  if (bits == 8) {
    line[x] = level;
    return;
  }
  // The leftmost pixel is the highest bit of its byte: x = 10 is mask 0x20 in byte 1.
  const BYTE bit = static_cast<BYTE>(0x80u >> (x % 8));
  line[x / 8] = level >= 128 ? (line[x / 8] | bit) : (line[x / 8] & ~bit);
}

void TestPage::FillRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, BYTE level) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) SetLevel(x, y, level);
}

void TestPage::FillRectRgb(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, BYTE r, BYTE g, BYTE b) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) SetRgb(x, y, r, g, b);
}

BYTE Result::Level(uint32_t x, uint32_t y) const {
  const BYTE* line = data + y * Stride();
  if (bits == 8) return line[x];
  return (line[x / 8] & (0x80u >> (x % 8))) ? 255 : 0;
}

Result ResultOf(const BYTE* data, const NIDATA& ni) {
  // OutMode is masked before the comparison, and a mode that is neither colour nor grey is read as
  // 1 bit.
  const int mode = ni.OutImage.OutMode & NI_MODE_MASK;
  const int bits = mode == NI_MODE_RGB24 ? 24 : (mode == NI_MODE_GRAY ? 8 : 1);
  Result r{bits, ni.OutImage.ImageWidth, ni.OutImage.ImageHeight, data};
  if (bits == 1) {
    const uint64_t line_bytes = ni.OutImage.BW.BytesPerLine;  // a copy: the field is unaligned
    EXPECT_EQ(line_bytes, r.Stride());
  }
  return r;
}

void ImagingProcessing::SetUp() {
  library_ = dlopen(KS_IMAGING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library_, nullptr) << dlerror();
  // Every name the backend binds, the way it binds them: a name the library
  // lacks stays null and its wrapper answers -4005.
#define KS_BIND_PV(name, type)                              \
  if (void* symbol = dlsym(library_, #name)) {               \
    std::memcpy(&g_##name, &symbol, sizeof symbol);          \
  }
  KS_PV_NAMES(KS_BIND_PV)
#undef KS_BIND_PV
  ASSERT_NE(g_FreeMemory, nullptr);
}

void ImagingProcessing::TearDown() {
  // This comes before dlclose because pointers bound from the library are invalid once it is
  // unloaded.
  ClearPictavoBindings();
  if (library_) dlclose(library_);
}
