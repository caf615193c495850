#include "output_conversion.h"

#include "auto_color_detection.h"
#include "color_match.h"
#include "convert_image_format.h"
#include "imageops/filters.h"
#include "imageops/geometry.h"
#include "imageops/page_blur.h"
#include "output_image.h"
#include "output_resolution.h"
#include "owed_tables.h"
#include "scan/worker/scan_state.h"
#include "sane_parameter_update.h"
#include "sanei/sanei_debug.h"
#include "scan/end/job_end.h"
#include "software_tone.h"
#include "split_image.h"

namespace {

constexpr BYTE kFilterSharpen = 2;
constexpr BYTE kFlipSideFanfold = 1;
constexpr int kSharpenLevel = 4;

SANE_Status EndJobWith(Kestova_Scanner* s, KsStatus st) {
  EndScanAndFreeBuff(s);
  return FrontendStatus(st);
}

// Descreening's blur at the asked resolution. The blur at the scanned
// resolution spans a quarter of a coarse screen's dot pitch (a 60-line
// screen repeats every ten pixels at 600 dpi) and the page's reduction
// keeps what it leaves; the sharpening at the asked resolution then brings
// the screen back. Blurred again where the page has its final resolution,
// the same window spans most of the pitch, and the sharpening restores the
// edges without the screen.
KsStatus BlurReducedPage(Kestova_Scanner* s, WORD scanned) {
  if (s->val[OPT_DESCREEN].w == 0 || s->imageInfo.Resolution == scanned) return SANE_STATUS_GOOD;
  DBG(3, "=>%sDoBlur()\n", "Descreen - ");
  const KsStatus st = BlurPage(WorkingImage(s), s->imageInfo, kPageBlurIntensity);
  DBG(3, "<=%sDoBlur()\n", "Descreen - ");
  return st;
}

void Sharpen(Kestova_Scanner* s) {
  const bool descreen = s->val[OPT_DESCREEN].w != 0;
  const int bpp = s->imageInfo.BitsPerPixel;
  if ((bpp != 8 && bpp != 24) || (!descreen && s->adv_setting.Filter != kFilterSharpen)) return;
  const char* prefix = descreen ? "Descreen - " : "";
  DBG(3, "=>%sDoImageSharpen()\n", prefix);
  DoImageSharpen(WorkingImage(s), kSharpenLevel, &s->imageInfo);
  DBG(3, "<=%sDoImageSharpen()\n", prefix);
}

// The "Document" curve and the software gamma are both byte tables, the
// curve first. Where every step between them leaves the bytes' values as
// they are, one pass through the composed table gamma[curve[b]] gives the
// same bytes as the two passes:
//  - the curve is one table for every byte, so it commutes with any step
//    that only moves bytes: the rear page's 180-degree turn (rows swapped,
//    pixels mirrored) and the colour "conversion", which does nothing;
//  - the geometry, and so the bytes each pass covers, does not change
//    between them (bytes the gamma pass leaves, a last partial pixel, still
//    get the curve alone).
// The fold is not taken when a step in between reads or computes values:
// automatic colour detection judges the curved page and may switch the
// output type, grey and black-and-white compute new values from the
// colours, and edge cleanup or extension writes fill values that the curve
// never saw; nor when no gamma pass follows.
bool CurveFoldsIntoGamma(const Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  return g_bSetGamma10 == 1 && !a.FrontAutoColorDetection && !a.BackAutoColorDetection && !a.EdgeCleanup &&
         FirstOwedOutput(s->bRemainOutputMode) == KS_OUTPUT_COLOR;
}

// *deferred: the curve left to the gamma pass, if any. A descreened page
// that had its tone before the blur had the "Document" curve with it.
void MatchColours(Kestova_Scanner* s, const ByteTable** deferred) {
  const BYTE mode = s->adv_setting.Color.ColorMatch;
  if (s->bToneBeforeBlur && mode == KS_COLOR_MATCH_DOCUMENT) return;
  if (s->imageInfo.BitsPerPixel == 24 && mode != 0)
    DoColorMatch(s, s->adv_setting.Color.ColorMatch, CurveFoldsIntoGamma(s) ? deferred : nullptr);
}

void TurnDuplexRear(Kestova_Scanner* s) {
  if (s->source_mode != KS_ADF_DUPLEX || s->bFrontScan || s->adv_setting.FlipSide != kFlipSideFanfold) return;
  DBG(3, "Duplex Rear Image Rotation\n");
  Rotate180Image(WorkingImage(s), &s->imageInfo);
}

// The steps up to and including the conversion into the owed type;
// *deferred as MatchColours leaves it.
KsStatus MakeOwedType(Kestova_Scanner* s, BYTE* made, const ByteTable** deferred) {
  const WORD scanned = s->imageInfo.Resolution;
  KsStatus st = ChangeOutputResolution(s);
  if (st == SANE_STATUS_GOOD) st = BlurReducedPage(s, scanned);
  if (st != SANE_STATUS_GOOD) return st;
  Sharpen(s);
  MatchColours(s, deferred);
  st = DoAutoColorDetection(s);
  if (st != SANE_STATUS_GOOD) return st;
  TurnDuplexRear(s);
  *made = FirstOwedOutput(s->bRemainOutputMode);
  return ConvertImageFormat(s, s->bRemainOutputMode);
}

// The gamma pass may be left to sane_read when only the reads see its
// result: no mirror or invert comes after it, no split (its halves are
// handed out line by line and the first half is copied here), and the
// output made now is the page's last, so that no step of this call or a
// later one reads ip_buffer before the frontend has it.
bool GammaMayWaitForTheRead(const Kestova_Scanner* s, BYTE made) {
  return !s->val[OPT_MIRROR].w && !s->val[OPT_INVERT].w && !SplitsPages(s) &&
         (s->bRemainOutputMode & static_cast<BYTE>(~made)) == 0;
}

bool HasUsableGeometry(const Kestova_Scanner* s) {
  const Image_Info& i = s->imageInfo;
  if (i.Width == 0 || i.Height == 0 || i.BytesPerLine == 0) {
    DBG(1, "Error : Width == 0 || Height == 0 || BytesPerLine == 0\n");
    return false;
  }
  return true;
}

}  // namespace

SANE_Status ConvertOutputImage(Kestova_Scanner* s) {
  if (!ImageFitsWorkingBuffer(s)) {
    DBG(1, "ConvertOutputImage: image larger than its buffer\n");
    return EndJobWith(s, SANE_STATUS_INVAL);
  }
  ForgetOwedTables(s);
  BYTE made = 0;
  const ByteTable* deferred_curve = nullptr;
  const KsStatus st = MakeOwedType(s, &made, &deferred_curve);
  if (st != SANE_STATUS_GOOD) return EndJobWith(s, st);
  if (s->bToneBeforeBlur)
    WorkingImage(s);  // the tone went over the page before the descreen blur
  else
    ApplySoftwareGamma(s, deferred_curve, GammaMayWaitForTheRead(s, made));
  ApplyMirrorAndInvert(s);
  if (!ImageFitsWorkingBuffer(s)) return EndJobWith(s, SANE_STATUS_INVAL);
  if (SplitsPages(s) && s->bIsSplitImage_FirstPart) SplitFirstHalf(s);
  // The type attempted is no longer owed, whatever depth came out, so that a
  // page is never served for ever.
  s->bRemainOutputMode &= static_cast<BYTE>(~made);
  if (!HasUsableGeometry(s) || ImageBytes(s->imageInfo) > UINT32_MAX) return EndJobWith(s, SANE_STATUS_INVAL);
  if (!SplitsPages(s)) WorkingImage(s);  // the reader starts at the top
  s->window_remain_size = static_cast<DWORD>(ImageBytes(s->imageInfo));
  TraceFinalImageInfo(s);
  UpdateSaneParameter(s);
  DBG(3, s->bFrontScan ? "output Front Scan\n" : "output Rear Scan\n");
  ++s->job_scan_page;
  return SANE_STATUS_GOOD;
}
