/*
 * Turns the current page into 1 bit and then cleans it. MakeBWOutput tries the library's dropout
 * if asked, and otherwise goes through Binarize, which chooses between the library's dynamic
 * threshold and the backend's own threshold, halftone or diffusion. Form line removal and
 * despeckling follow on the 1-bit result. The steps share imageInfo and ip_buffer, so each depends
 * on the geometry left by the one before.
 */
#include "bw_output.h"

#include <algorithm>
#include <cstring>

#include "adv_color_drop.h"
#include "backend_state.h"
#include "imageops/byte_table.h"
#include "imageops/pixel_conversions.h"
#include "loading/lld_binding.h"
#include "output_image.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/request/gamma_table.h"

namespace {

// Values of BW.Binarization. Codes 2 to 6 all take the same halftone path, where HalftoneEntry,
// not the code, selects the pattern.
enum {
  KS_BIN_DYNAMIC_THRESHOLD = 0,
  KS_BIN_FIXED = 1,
  KS_BIN_FIRST_HALFTONE = 2,
  KS_BIN_LAST_HALFTONE = 6,
  KS_BIN_DIFFUSION = 7
};
constexpr int kDiffusionPattern = 16;
constexpr BYTE kDefaultThreshold = 128;
// The dynamic threshold's sensitivity runs from 1 to 30.
constexpr BYTE kDefaultSensitivity = 20;
constexpr BYTE kMaxSensitivity = 30;

// Colour is reduced first because GrayToBW is run on 8-bit data only; a page that is not 8-bit
// after that stays as it is.
void OwnThreshold(Kestova_Scanner* s, BYTE threshold) {
  ColorToGrayIfColour(s);
  if (s->imageInfo.BitsPerPixel == 8) GrayToBW(WorkingImage(s), &s->imageInfo, threshold);
}

// The device's pattern for the halftone list entry the user chose.
int HalftonePattern(const Kestova_Scanner* s) {
  const int entry = s->adv_setting.BW.HalftoneEntry;
  if (g_bNewKsApi) return s->newAbility.HalftoneIndex[entry];
  // Without the new API the stored index is one above the pattern number DoHalftone takes: a
  // stored 3 gives pattern 2.
  return s->ability_ex.HalftoneIndex[entry] - 1;
}

KsStatus LibraryThreshold(Kestova_Scanner* s) {
  // Taken by reference, so a value outside 1 to 30 is corrected in the settings themselves: 0 or
  // 31 becomes 20 and stays so after the call.
  BYTE& sensitivity = s->adv_setting.BW.Sensitivity;
  if (sensitivity == 0 || sensitivity > kMaxSensitivity) sensitivity = kDefaultSensitivity;
  DBG(3, "Sensitivity = %d\n", sensitivity);
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_lThreshold(WorkingImage(s), &s->ip_buffer.pData, &ni, sensitivity, &detail);
  const KsStatus st = FinishLibraryStep("PV_lThreshold", r, detail, ni, &s->imageInfo);
  // A failure without a status of its own is thresholded here instead, so
  // that no grey data are served as black-and-white.
  if (r != 0 && st == SANE_STATUS_GOOD) OwnThreshold(s, kDefaultThreshold);
  return st;
}

void OwnBinarization(Kestova_Scanner* s) {
  const int code = s->adv_setting.BW.Binarization;
  // Brightness is applied while the pixels still have levels; after thresholding there would be
  // only two values left to shift.
  AdjustSrcData(s);
  ColorToGrayIfColour(s);
  if (s->imageInfo.BitsPerPixel != 8) return;
  BYTE* image = WorkingImage(s);
  if (code >= KS_BIN_FIRST_HALFTONE && code <= KS_BIN_LAST_HALFTONE) {
    DoHalftone(image, &s->imageInfo, HalftonePattern(s));
  } else if (code == KS_BIN_DIFFUSION) {
    DoHalftone(image, &s->imageInfo, kDiffusionPattern);
  } else {
    // The fixed threshold, and the fallback for a code no list gives.
    const BYTE threshold = code == KS_BIN_FIXED ? s->adv_setting.BW.Threshold : kDefaultThreshold;
    DBG(3, "Threshold = %d\n", threshold);
    GrayToBW(image, &s->imageInfo, threshold);
  }
}

KsStatus Binarize(Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  // This also serves as the fallback when the library's advanced dropout was asked for but did not
  // succeed.
  if (a.BW.ColorDropOut && s->imageInfo.BitsPerPixel == 24)
    DropColorToGray(WorkingImage(s), &s->imageInfo, a.BW.ColorDropOut);
  // With binarization disabled, the chosen method and threshold are ignored and the page is cut at
  // 128.
  if (!g_IMAGE_PROCESS_ENABLE_BINARIZATION) {
    OwnThreshold(s, kDefaultThreshold);
    return SANE_STATUS_GOOD;
  }
  DBG(3, "Binarization, Method = %d\n", a.BW.Binarization);
  if (a.BW.Binarization == KS_BIN_DYNAMIC_THRESHOLD) return LibraryThreshold(s);
  OwnBinarization(s);
  return SANE_STATUS_GOOD;
}

KsStatus RemoveFormLines(Kestova_Scanner* s) {
  const BYTE mode = s->adv_setting.FormLineRemoval;
  if (mode == 0) return SANE_STATUS_GOOD;
  // Horizontal (2) and vertical (3) lines have a minimum length, in pixels at 300 dpi.
  const double pixels = (mode == 2 || mode == 3) ? s->val[OPT_FORM_LINE_REMOVAL_LENGTH].w * 300 / 25.4 : 0.0;
  // A length option of 10 gives 10 * 300 / 25.4 = 118.1, passed as 118. The clamp comes before the
  // cast because int16_t holds no more than 32767.
  const int16_t length = static_cast<int16_t>(std::clamp(pixels, 0.0, 32767.0));
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_FormLineRemoval(WorkingImage(s), &s->ip_buffer.pData, &ni, mode, length, &detail);
  return FinishLibraryStep("PV_FormLineRemoval", r, detail, ni, &s->imageInfo);
}

KsStatus Despeckle(Kestova_Scanner* s) {
  if (!s->val[OPT_DESPECKLE].w) return SANE_STATUS_GOOD;
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_DoDespeckle(WorkingImage(s), &s->ip_buffer.pData, &ni,
                                static_cast<BYTE>(s->val[OPT_DESPECKLE_RATIO].w),
                                static_cast<BYTE>(s->val[OPT_DESPECKLE_DOTS].w), &detail);
  return FinishLibraryStep("PV_DoDespeckle", r, detail, ni, &s->imageInfo);
}

}  // namespace

void AdjustSrcData(Kestova_Scanner* s) {
  // Integer scaling that takes 100 to 127; 50 gives 6350 / 100 = 63, with the remainder dropped.
  const int brightness = s->adv_setting.BW.Brightness * 127 / 100;
  const uint64_t size = ImageBytes(s->imageInfo);
  DBG(3, "=>AdjustSrcData(), Brightness = %d, Contrast = %d, Gamma = %d, Size = %d\n", brightness, 0, 100,
      static_cast<int>(size));
  ByteTable table;
  BuildGammaTable(table, brightness, 0, 100);
  // An identity table would change no byte, so the pass over the whole page is skipped.
  if (!IsIdentityTable(table)) ApplyByteTable(WorkingImage(s), size, table);
  DBG(3, "<=AdjustSrcData()\n");
}

KsStatus MakeBWOutput(Kestova_Scanner* s) {
  DBG(3, "bDestMode == BW\n");
  // A page that is already 1-bit returns here, so form line removal and despeckling are not
  // applied to it.
  if (s->imageInfo.BitsPerPixel == 1) return SANE_STATUS_GOOD;
  bool dropped = false;
  if (s->adv_setting.BW.AdvanceDrop) {
    DBG(3, "ADV Drop Color to BW\n");
    dropped = AdvColorDropTo(s, 1, BWDropout(s->adv_setting));
  }
  if (!dropped) {
    const KsStatus st = Binarize(s);
    if (st != SANE_STATUS_GOOD) return st;
  }
  // Taken from the converted geometry, because ConvertImageFormat later inverts dwDataSize bytes.
  s->ip_buffer.dwDataSize = ImageBytes(s->imageInfo);
  s->imageInfo.BitsPerPixel = 1;
  const KsStatus st = RemoveFormLines(s);
  if (st != SANE_STATUS_GOOD) return st;
  return Despeckle(s);
}
