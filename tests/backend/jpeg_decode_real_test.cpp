// The decode worker with the real image library: a page encoded by
// libjpeg-turbo in the test is decoded in its slot to the raw lines, the
// same bytes as the library's decode into a buffer of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "pv/pv_wrappers.h"
#include "scan/jpeg/jpeg_decode_worker.h"
#include "scan_job_fixture.h"

namespace {

constexpr int kWidth = 100, kHeight = 50;

// A smooth page: JPEG keeps it within a few levels.
std::vector<uint8_t> Page(int samples) {
  std::vector<uint8_t> raw(static_cast<size_t>(kWidth) * kHeight * samples);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < samples; ++c)
        raw[(static_cast<size_t>(y) * kWidth + x) * samples + c] = static_cast<uint8_t>(40 + x + y + 30 * c);
  return raw;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& raw, int samples) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = samples;
  cinfo.in_color_space = samples == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&raw[static_cast<size_t>(cinfo.next_scanline) * kWidth * samples]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

class JpegDecodeRealTest : public ScanJobFixture {
 protected:
  void SetUp() override {
    ScanJobFixture::SetUp();
    g_bNewKsApi = 0;
    lib = dlopen(KS_IMAGING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<PV_InitializeLibEx_t>(dlsym(lib, "InitializeLibEx"));
    ASSERT_NE(init, nullptr);
    uint32_t mask = 0;
    char unused[] = "";
    ASSERT_GE(init(unused, &mask), 0);
    g_JpegDecoder = reinterpret_cast<PV_JpegDecoder_t>(dlsym(lib, "JpegDecoder"));
    g_FreeMemory = reinterpret_cast<PV_FreeMemory_t>(dlsym(lib, "FreeMemory"));
    ASSERT_TRUE(g_JpegDecoder && g_FreeMemory);
  }
  void TearDown() override {
    ScanJobFixture::TearDown();
    g_JpegDecoder = nullptr;
    g_FreeMemory = nullptr;
    if (lib) {
      auto term = reinterpret_cast<PV_TerminateLib_t>(dlsym(lib, "TerminateLib"));
      if (term) term();
      dlclose(lib);
    }
  }

  // The library's decode of the stream into a buffer of its own.
  std::vector<uint8_t> LibraryDecode(std::vector<uint8_t> jpeg, int samples) {
    unsigned long size = jpeg.size();
    BYTE* raw = nullptr;
    long detail = 0;
    const JPEGRAWINFO info{kWidth, kHeight, static_cast<uint32_t>(kWidth * samples), 300,
                           static_cast<uint32_t>(8 * samples)};
    EXPECT_EQ(PV_JpegDecoder(jpeg.data(), &size, &raw, &info, &detail), 0);
    if (!raw) return {};
    std::vector<uint8_t> out(raw, raw + static_cast<size_t>(kWidth) * kHeight * samples);
    g_FreeMemory(raw);
    return out;
  }
  // Runs the decode worker on one slot holding the stream of a page that
  // the driver describes with `height` lines; its return status.
  long DecodeInSlot(const std::vector<uint8_t>& jpeg, int samples, DWORD height) {
    const uint64_t raw_size = static_cast<uint64_t>(kWidth) * height * samples;
    MakeSlots(1, std::max<uint64_t>(raw_size, kWidth * kHeight * samples) + jpeg.size());
    ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
    std::memcpy(slot.pBuffer, jpeg.data(), jpeg.size());
    slot.dwDataSize = jpeg.size();
    slot.id = 1;
    slot.isUsing = slot.isNeedJpegDecode = 1;
    slot.imageInfo = Image_Info{kWidth, height, static_cast<DWORD>(kWidth * samples), static_cast<WORD>(8 * samples),
                                300};
    g_GetScanDataThread_Done = 1;
    g_DoRawJpegDecodeThread_Done = 0;
    StartWorker(DoRawJpegDecodeThreadProc);
    EXPECT_TRUE(JoinWorker());
    return g_DoRawJpegDecodeThread_Ret_Status;
  }
  void* lib = nullptr;
};

TEST_F(JpegDecodeRealTest, EncodedPagesDecodeToTheirRawLines) {
  for (int samples : {3, 1}) {
    SCOPED_TRACE(samples);
    const std::vector<uint8_t> raw = Page(samples);
    const std::vector<uint8_t> jpeg = Encode(raw, samples);
    const std::vector<uint8_t> reference = LibraryDecode(jpeg, samples);
    ASSERT_EQ(reference.size(), raw.size());
    EXPECT_EQ(DecodeInSlot(jpeg, samples, kHeight), SANE_STATUS_NO_DOCS);
    ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
    ASSERT_EQ(slot.isTransferDone, 1);
    ASSERT_EQ(static_cast<size_t>(slot.pData - slot.pBuffer), raw.size());
    int worst = 0;
    for (size_t i = 0; i < raw.size(); ++i) worst = std::max(worst, std::abs(slot.pBuffer[i] - raw[i]));
    EXPECT_LE(worst, 12);
    EXPECT_EQ(std::memcmp(slot.pBuffer, reference.data(), reference.size()), 0);
    EXPECT_TRUE(GuardsIntact());
  }
}

// A page the driver describes with fewer lines than the stream holds gets
// the first of the decoded lines; one with more lines than the stream holds
// is refused: its bytes would come from beyond the decoded lines.
TEST_F(JpegDecodeRealTest, StreamOfAnotherHeightThanThePage) {
  const std::vector<uint8_t> raw = Page(3);
  const std::vector<uint8_t> jpeg = Encode(raw, 3);
  const std::vector<uint8_t> reference = LibraryDecode(jpeg, 3);
  ASSERT_EQ(reference.size(), raw.size());
  EXPECT_EQ(DecodeInSlot(jpeg, 3, kHeight / 2), SANE_STATUS_NO_DOCS);
  ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
  ASSERT_EQ(static_cast<size_t>(slot.pData - slot.pBuffer), reference.size() / 2);
  EXPECT_EQ(std::memcmp(slot.pBuffer, reference.data(), reference.size() / 2), 0);
  EXPECT_TRUE(GuardsIntact());

  EXPECT_NE(DecodeInSlot(jpeg, 3, kHeight * 2), SANE_STATUS_NO_DOCS);
  EXPECT_NE(g_ScanTransferBuffer[0].isTransferDone, 1);
  EXPECT_TRUE(GuardsIntact());
}

// The stream with a copy of its frame header behind it that gives `lines`:
// the decoder takes the last frame header it reads before the scan.
std::vector<uint8_t> WithSecondFrameHeader(std::vector<uint8_t> jpeg, int lines) {
  for (size_t i = 2; i + 4 < jpeg.size();) {
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xC0) {
      std::vector<uint8_t> second(jpeg.begin() + i, jpeg.begin() + i + 2 + length);
      second[5] = static_cast<uint8_t>(lines >> 8);
      second[6] = static_cast<uint8_t>(lines);
      jpeg.insert(jpeg.begin() + i + 2 + length, second.begin(), second.end());
      return jpeg;
    }
    i += 2 + length;
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// The first frame header gives the page's geometry, the decoder makes the
// lines of the second: with fewer lines the page's lower part would be
// taken from beyond the decoded lines, with more they would be decoded
// past the room the slot has for the page.
TEST_F(JpegDecodeRealTest, TheDecodersReadingOfTheStreamCounts) {
  const std::vector<uint8_t> jpeg = Encode(Page(3), 3);
  const std::vector<uint8_t> reference = LibraryDecode(jpeg, 3);
  ASSERT_EQ(reference.size(), static_cast<size_t>(kWidth) * kHeight * 3);

  EXPECT_NE(DecodeInSlot(WithSecondFrameHeader(jpeg, kHeight / 2), 3, kHeight), SANE_STATUS_NO_DOCS);
  EXPECT_NE(g_ScanTransferBuffer[0].isTransferDone, 1);
  EXPECT_TRUE(GuardsIntact());

  const long more = DecodeInSlot(WithSecondFrameHeader(jpeg, kHeight * 2), 3, kHeight);
  EXPECT_TRUE(GuardsIntact());
  if (more == SANE_STATUS_NO_DOCS) {
    // Taken: the page's lines are the first the decoder made.
    const ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
    ASSERT_EQ(static_cast<size_t>(slot.pData - slot.pBuffer), reference.size());
    EXPECT_EQ(std::memcmp(slot.pBuffer, reference.data(), reference.size()), 0);
  }
}

}  // namespace
