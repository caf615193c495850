/*
 * Sets up a scanner handle that looks like a running front-side feeder job with the image options
 * switched off, so that a test turns on only what it wants to see in the output. SetPage puts the
 * page in the driver buffer; Prepare copies it to the ip buffer before each output, which leaves
 * the original untouched for the next one. ReadAll then drains the result through the frontend's
 * own read call.
 */
#include "output_page_fixture.h"

#include <cstring>

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "loading/image_library_binding.h"
#include "option_test_handle.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

void OutputPage::SetUp() {
  s = MakeTestHandle();
  SetAllFeatures(0);
  ClearPictavoBindings();
  g_bSetGamma10 = 0;
  s->scanning = SANE_TRUE;
  s->start_scan_job = SANE_TRUE;
  s->bFrontScan = 1;
  s->source_mode = KS_ADF;
  s->bIsSplitImage_FirstPart = 1;
  s->params_after_ip.last_frame = SANE_TRUE;
  std::memset(&s->adv_setting.BW, 0, sizeof s->adv_setting.BW);
  std::memset(&s->adv_setting.Gray, 0, sizeof s->adv_setting.Gray);
  s->adv_setting.Color.ColorMatch = 0;
  s->adv_setting.FrontAutoColorDetection = s->adv_setting.BackAutoColorDetection = 0;
  s->adv_setting.SplitImage = 0;
  s->adv_setting.Filter = 0;
  s->adv_setting.FormLineRemoval = 0;
  s->adv_setting.EdgeCleanup = 0;
  s->adv_setting.FlipSide = 0;
}

void OutputPage::TearDown() {
  FreeDriverBuffer(s);
  FreeIPBuffer(s);
  FreeTestHandle(s);
  SetAllFeatures(0);
  ClearPictavoBindings();
  g_bSetGamma10 = 0;
}

void OutputPage::SetPage(DWORD width, DWORD height, WORD bpp, const std::vector<BYTE>& bytes, WORD resolution) {
  s->raw_info = {width, height, LineBytes(width, bpp), bpp, resolution};
  s->nRealRes = resolution;
  // A failed ASSERT leaves only this function, so the calling test still runs on.
  ASSERT_EQ(bytes.size(), uint64_t{height} * s->raw_info.BytesPerLine);
  SANE_Status st = SANE_STATUS_GOOD;
  ASSERT_TRUE(AllocDriverBuffer(s, bytes.size(), &st));
  ASSERT_TRUE(AllocIPBuffer(s, bytes.size(), &st));
  std::memcpy(s->driver_buffer.pBuffer, bytes.data(), bytes.size());
  s->driver_buffer.dwDataSize = bytes.size();
}

void OutputPage::Prepare() {
  s->imageInfo = s->raw_info;
  std::memcpy(s->ip_buffer.pBuffer, s->driver_buffer.pBuffer, s->driver_buffer.dwDataSize);
  s->ip_buffer.pData = s->ip_buffer.pBuffer;
  s->ip_buffer.dwDataSize = s->driver_buffer.dwDataSize;
}

std::vector<BYTE> OutputPage::ReadAll(int max_len) {
  std::vector<BYTE> out, chunk(max_len > 0 ? max_len : 1);
  for (;;) {
    // Starts at -1 so that the check at the end of the image proves the call itself set it to 0.
    SANE_Int n = -1;
    const SANE_Status st = sane_kestova_ds_read(s, chunk.data(), max_len, &n);
    if (st == SANE_STATUS_EOF) {
      EXPECT_EQ(n, 0);
      return out;
    }
    EXPECT_EQ(st, SANE_STATUS_GOOD);
    // A good status with no bytes would otherwise loop forever.
    if (st != SANE_STATUS_GOOD || n <= 0) return out;
    out.insert(out.end(), chunk.begin(), chunk.begin() + n);
  }
}

// Bilevel lines round up: 9 pixels take (9 + 7) / 8 = 2 bytes.
DWORD LineBytes(DWORD width, WORD bpp) { return bpp == 1 ? (width + 7) / 8 : width * (bpp / 8); }

std::vector<BYTE> PatternPage(size_t size, BYTE (*f)(size_t)) {
  std::vector<BYTE> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = f(i);
  return v;
}
