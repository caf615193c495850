// A JPEG page through the flat interface: the driver's ReadScanEx2 hands
// over the page's entropy-coded data in pieces, with the lines each piece
// ends; the page slot then holds one JFIF stream, made with the handle's
// quantisation tables, that decodes to the page the device encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "jfif_writer.h"
#include "jpeg_test_codec.h"
#include "loading/lld_binding.h"
#include "scan/transfer/image_info.h"
#include "scan/transfer/page_transfer.h"
#include "scan_job_fixture.h"

namespace {

// The device's side: the page's entropy data in pieces, the lines of the
// page spread over them; the last piece ends the page.
struct JpegDevice {
  std::vector<uint8_t> data;
  size_t at = 0;
  size_t piece = 0;
  DWORD lines_left = 0;
  int reads = 0;
};
JpegDevice device;

BOOL FakeGetADFStatus(BYTE* status) {
  *status = 1;
  return TRUE;
}
BOOL FakeStartScan() { return TRUE; }
BOOL FakeStopScan() { return TRUE; }
BOOL FakeReadScanEx2(IO_STATUS2* io) {
  ++device.reads;
  const size_t n = std::min({device.piece, device.data.size() - device.at, size_t(io->dwBufferSize)});
  std::memcpy(io->pBuffer, device.data.data() + device.at, n);
  device.at += n;
  io->dwEffectiveSize = static_cast<DWORD>(n);
  const bool last = device.at == device.data.size();
  const DWORD lines = last ? device.lines_left : std::min<DWORD>(device.lines_left, 8);
  device.lines_left -= lines;
  io->dwResultLength = lines;
  io->bStatus[0] = last ? 2 : 0;
  return TRUE;
}

class FlatJpegPage : public ScanJobFixture {
 protected:
  void SetUp() override {
    ScanJobFixture::SetUp();
    device = JpegDevice();
    g_bNewKsApi = 0;
    GetADFStatus = FakeGetADFStatus;
    StartScan = FakeStartScan;
    StopScan = FakeStopScan;
    ReadScanEx2 = FakeReadScanEx2;
    s->source_mode = KS_ADF;
    s->adv_setting.JpegTransferInfo.JpegScan = 1;
    s->adv_setting.JpegTransferInfo.DoJpegDecode = 1;
  }
};

TEST_F(FlatJpegPage, PiecesBecomeOneJfifStreamOfThePage) {
  const struct {
    const char* name;
    int components;
    BYTE scan_mode;
    int sampling;  // what the stream must declare: colour JPEG pages are H2V1
  } cases[] = {{"grey", 1, 2, 0}, {"colour", 3, 8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kWidth = 64, kHeight = 40;
    ASSERT_EQ(KSJFIFGetQuantTbQuality(75, c.sampling, c.components, s->lumaTable, s->chromaTable), 1);
    EncodeOptions options;
    options.sampling = c.sampling;
    options.luma = s->lumaTable;
    options.chroma = s->chromaTable;
    const TestImage image = Pattern(kWidth, kHeight, c.components, 5);
    const std::vector<uint8_t> sent = EncodeJpeg(image, options);
    device = JpegDevice();
    device.data = EntropyData(sent);
    device.piece = device.data.size() / 5 + 1;  // five or six reads
    device.lines_left = kHeight;

    s->scanParam.ScanMode = c.scan_mode;
    s->scanParam.PixelNum = kWidth;
    s->scanParam.LineNum = kHeight;
    s->scanParam.BitsPerPixel = static_cast<BYTE>(8 * c.components);
    s->scanParam.XRes = s->scanParam.YRes = 200;
    MakeSlots(1, static_cast<uint64_t>(kWidth) * c.components * kHeight);
    ScanTransferBuffer* slot = &g_ScanTransferBuffer[0];
    InitialImageInfo(s, &slot->imageInfo);
    int64_t detail = -1;
    ASSERT_EQ(GetDataFromScanner(s, &slot->imageInfo, slot, &detail), SANE_STATUS_GOOD);
    EXPECT_GE(device.reads, 5);
    EXPECT_EQ(slot->imageInfo.Height, static_cast<DWORD>(kHeight));

    ASSERT_GT(slot->dwDataSize, device.data.size());
    const std::vector<uint8_t> stream(slot->pBuffer, slot->pBuffer + slot->dwDataSize);
    const DecodeResult page = DecodeJpeg(stream);
    ASSERT_TRUE(page.ok) << page.message;
    EXPECT_EQ(page.warnings, 0) << page.message;
    const DecodeResult reference = DecodeJpeg(sent);
    ASSERT_TRUE(reference.ok) << reference.message;
    EXPECT_EQ(page.image.width, kWidth);
    EXPECT_EQ(page.image.height, kHeight);
    EXPECT_EQ(page.image.components, c.components);
    EXPECT_EQ(page.image.pixels, reference.image.pixels);
    EXPECT_TRUE(GuardsIntact());
    ReleaseSlots();
  }
}

}  // namespace
