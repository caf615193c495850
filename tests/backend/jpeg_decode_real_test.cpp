// The decode worker with the real image library: a page encoded by
// libjpeg-turbo in the test is decoded in its slot to the raw lines.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "scan/jpeg_decode_worker.h"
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
  void* lib = nullptr;
};

TEST_F(JpegDecodeRealTest, EncodedPagesDecodeToTheirRawLines) {
  for (int samples : {3, 1}) {
    SCOPED_TRACE(samples);
    const std::vector<uint8_t> raw = Page(samples);
    const std::vector<uint8_t> jpeg = Encode(raw, samples);
    MakeSlots(1, raw.size() + jpeg.size());
    ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
    std::memcpy(slot.pBuffer, jpeg.data(), jpeg.size());
    slot.dwDataSize = jpeg.size();
    slot.id = 1;
    slot.isUsing = slot.isNeedJpegDecode = 1;
    slot.imageInfo = Image_Info{kWidth, kHeight, static_cast<DWORD>(kWidth * samples),
                                static_cast<WORD>(8 * samples), 300};
    g_GetScanDataThread_Done = 1;
    g_DoRawJpegDecodeThread_Done = 0;
    StartWorker(DoRawJpegDecodeThreadProc);
    ASSERT_TRUE(JoinWorker());
    EXPECT_EQ(g_DoRawJpegDecodeThread_Ret_Status, SANE_STATUS_NO_DOCS);
    ASSERT_EQ(slot.isTransferDone, 1);
    ASSERT_EQ(static_cast<size_t>(slot.pData - slot.pBuffer), raw.size());
    int worst = 0;
    for (size_t i = 0; i < raw.size(); ++i) worst = std::max(worst, std::abs(slot.pBuffer[i] - raw[i]));
    EXPECT_LE(worst, 12);
    EXPECT_TRUE(GuardsIntact());
  }
}

}  // namespace
