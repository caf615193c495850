/*
 * Decides how image data leaves the device for a job: as JPEG or not, which images each side
 * yields, and whether the scan runs in colour or grey. The image set is a bit mask stored in
 * MultistreamInternal, taken from the user's multistream choice or else from a table.
 * GetIPColorMode reads that mask, so InitMultiStreamInternalMode must run before it. Both the mask
 * and the JPEG decision depend on s->source_mode, which therefore has to be final by then.
 */
#include "stream_modes.h"

#include <cstring>

#include "loading/lld_binding.h"
#include "options/long_paper_crop.h"
#include "option_reading.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"
#include "scan/request/scan_window.h"

namespace {

constexpr BYTE kYCbCrJpegBit = 0x08;

// Images per side without a multistream choice, by colour mode and list
// mode; any list mode matches kAnyList.
constexpr int kAnyList = -1;
// In each row rear is front shifted left by one and duplex is the two combined, as in 0x05, 0x0A
// and 0x0F. Front images thus use the bits of 0x15 and rear images those of 0x2A.
struct StreamRow {
  int c_mode;
  int list_mode;
  BYTE front, rear, duplex;
};
// The first matching row wins, so a row for one list mode must stand before the kAnyList row of
// its colour mode. Otherwise grey with list mode 1 would give 0x04 instead of 0x05.
constexpr StreamRow kStreamRows[] = {
    {KS_THRESHOLDED, kAnyList, 0x01, 0x02, 0x03}, {KS_GRAYSCALE, 1, 0x05, 0x0A, 0x0F},
    {KS_GRAYSCALE, kAnyList, 0x04, 0x08, 0x0C},   {KS_TRUECOLOR, 2, 0x14, 0x28, 0x3C},
    {KS_TRUECOLOR, 3, 0x11, 0x22, 0x33},          {KS_TRUECOLOR, 4, 0x15, 0x2A, 0x3F},
    {KS_TRUECOLOR, kAnyList, 0x10, 0x20, 0x30},   {KS_AUTO_DETECTION, kAnyList, 0x10, 0x20, 0x30},
};

// 0xD5 clears the rear bits 0x2A and 0xEA the front bits 0x15; both keep 0x40 and 0x80.
constexpr BYTE kFrontOnlyMask = 0xD5, kRearOnlyMask = 0xEA;

BYTE FromChoice(BYTE multistream, int source_mode) {
  BYTE m = multistream;
  if (source_mode == KS_NORMAL || source_mode == KS_ADF)
    m &= kFrontOnlyMask;
  else if (source_mode == KS_ADF_REAR)
    m &= kRearOnlyMask;
  // Bit 0x40 swaps the front's 0x05 images for 0x10 and stays set itself: 0x45 from KS_ADF becomes
  // 0x50.
  if (multistream & 0x40) m = static_cast<BYTE>((m & ~0x05) | 0x10);
  // The same for the rear with bit 0x80: 0x8A in duplex becomes 0xA0.
  if (multistream & 0x80) m = static_cast<BYTE>((m & ~0x0A) | 0x20);
  return m;
}

}  // namespace

void ScannerCanDoJpegScan(Kestova_Scanner* s) {
  auto& j = s->adv_setting.JpegTransferInfo;
  // Clearing everything first lets the branches below set only the JPEG case; a setting from an
  // earlier job cannot linger.
  std::memset(&j, 0, sizeof j);
  j.Quality = 50;
  if (g_bNewKsApi) {
    const bool jpeg = DeviceSendsJpeg(s);
    g_bScannerSupportJpegScan = jpeg ? 1 : 0;
    if (jpeg) j.JpegScan = j.DoJpegDecode = 1;
  } else if (IsOn(s, OPT_LONG_PAPER_SCAN)) {
    // On the flat interface, long paper and the flatbed rule JPEG out before the device's
    // capability bit is looked at.
    g_bScannerSupportJpegScan = 0;
  } else if (s->source_mode == KS_NORMAL) {
    g_bScannerSupportJpegScan = 0;
  } else {
    const bool jpeg = (s->ability_ex.YCbCrCapability & kYCbCrJpegBit) != 0;
    g_bScannerSupportJpegScan = jpeg ? 1 : 0;
    if (jpeg) j.JpegScan = j.DoJpegDecode = 1;
  }
  DBG(3, "adv_setting.JpegTransferInfo.JpegScan = %d\n", j.JpegScan);
  DBG(3, "adv_setting.JpegTransferInfo.DoJpegDecode = %d\n", j.DoJpegDecode);
  DBG(3, "adv_setting.JpegTransferInfo.NeedMergeJpeg = %d\n", j.NeedMergeJpeg);
  DBG(3, "adv_setting.JpegTransferInfo.JpegTransfer = %d\n", j.JpegTransfer);
  DBG(3, "adv_setting.JpegTransferInfo.Quality = %d\n", j.Quality);
  DBG(3, "adv_setting.JpegTransferInfo.OutJpegFileSize = %u\n", j.OutJpegFileSize);
}

BYTE MultiStreamInternalMode(BYTE multistream, int c_mode, BYTE list_mode, int source_mode) {
  // A nonzero choice bypasses the table, so colour mode and list mode no longer count.
  if (multistream) return FromChoice(multistream, source_mode);
  for (const StreamRow& row : kStreamRows) {
    if (row.c_mode != c_mode || (row.list_mode != kAnyList && row.list_mode != list_mode)) continue;
    if (source_mode == KS_ADF_REAR) return row.rear;
    if (source_mode == KS_ADF_DUPLEX) return row.duplex;
    return row.front;
  }
  // A colour mode without a row yields no images.
  return 0;
}

void InitMultiStreamInternalMode(Kestova_Scanner* s) {
  DBG(3, "=>InitMultiStreamInternalMode()\n");
  Kestova_AdvancedSetting& a = s->adv_setting;
  a.MultistreamInternal = MultiStreamInternalMode(a.Multistream, s->c_mode, a.MultistreamListMode, s->source_mode);
  DBG(3, "<=InitMultiStreamInternalMode(), MultistreamInternal = 0x%X\n", a.MultistreamInternal);
}

int GetIPColorMode(const Kestova_Scanner* s) {
  DBG(3, "=>GetIPColorMode()\n");
  const Kestova_AdvancedSetting& a = s->adv_setting;
  // 0x30 covers the colour image of either side. The dropout settings also force a colour scan,
  // even where the mask asks only for grey or black and white.
  const bool colour =
      (a.MultistreamInternal & 0x30) || a.Gray.AdvanceDrop || a.BW.AdvanceDrop || ChannelDropoutAfterCrop(s);
  const int mode = colour ? KS_TRUECOLOR : KS_GRAYSCALE;
  DBG(3, "<=GetIPColorMode(), mode = %d\n", mode);
  return mode;
}
