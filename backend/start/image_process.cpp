#include "image_process.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <initializer_list>

#include "descreen_tone.h"
#include "imageops/geometry.h"
#include "imageops/page_blur.h"
#include "library_step.h"
#include "output/convert_image_format.h"
#include "option_reading.h"
#include "output/output_image.h"
#include "options/string_lists.h"
#include "page_buffers.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/transfer/image_info.h"
#include "scan/end/job_end.h"
#include "scan/end/result_logs.h"
#include "scan/worker/scan_state.h"

namespace {

struct OwedOutput {
  BYTE front_bit, rear_bit, output;
};
constexpr OwedOutput kOwedOutputs[] = {{0x01, 0x02, 0x01}, {0x04, 0x08, 0x02}, {0x10, 0x20, 0x04}};

constexpr long kFirstPatchDetail = -1025, kLastPatchDetail = -1034;
enum { kBgColorNone = 0, kBgColorWhite = 2 };
enum { kRotateNone = 0, kRotate90 = 1, kRotate180 = 2, kRotate270 = 3 };

void TraceInfo(const char* title, const Image_Info& i) {
  DBG(3, "%s", title);
  DBG(3, "imageInfo.Width = %u\n", i.Width);
  DBG(3, "imageInfo.Height = %u\n", i.Height);
  DBG(3, "imageInfo.BytesPerLine = %u\n", i.BytesPerLine);
  DBG(3, "imageInfo.BitsPerPixel = %u\n", i.BitsPerPixel);
  DBG(3, "imageInfo.Resolution = %u\n", i.Resolution);
}

// A library step that returns a new image into ip_buffer; the step is
// skipped when the library says no.
template <class Call>
KsStatus LibraryStep(Kestova_Scanner* s, const char* name, Call call) {
  NIDATA ni;
  InitialNiData(s, &ni, &s->imageInfo);
  BYTE* in = s->ip_buffer.pBuffer;
  BYTE* out = nullptr;
  long detail = 0;
  DBG(3, "=>%s()\n", name);
  const long ret = call(in, &out, &ni, &detail);
  DBG(3, "<=%s(), status = %ld, %ld\n", name, ret, detail);
  if (ret != 0) return SANE_STATUS_GOOD;
  return TakeLibraryImage(s, in, out, &s->ip_buffer, &ni, &s->imageInfo);
}

KsStatus SwitchBackground(Kestova_Scanner* s) {
  const int entry = ListEntry(s, OPT_BG_COLOR_SETTING, gBgColor_list);
  if (entry <= kBgColorNone || IsOn(s, OPT_AUTO_CROP_DESKEW) || s->source_mode != KS_NORMAL) return SANE_STATUS_GOOD;
  const BYTE colour = entry == kBgColorWhite ? 255 : 0;
  DBG(3, "BgColorMode = %d\n", colour);
  return LibraryStep(s, "PV_SwitchBackground", [&](BYTE* in, BYTE** out, NIDATA* ni, long* d) {
    return PV_SwitchBackground(in, out, ni, colour, d);
  });
}

void DetectPatchCode(Kestova_Scanner* s) {
  if (!IsOn(s, OPT_PATCH_CODE_DETECTION)) return;
  NIDATA ni;
  InitialNiData(s, &ni, &s->imageInfo);
  long detail = 0;
  const long ret = PV_PatchCode(s->ip_buffer.pBuffer, &ni, &detail);
  DBG(3, "<=PV_PatchCode(), status = %ld, %ld\n", ret, detail);
  const int type = ret == 0 ? PatchCodeType(detail) : 0;
  if (type == 0) return;
  DBG(3, "Patch code found !! \n");
  char name[16];
  std::snprintf(name, sizeof name, "Patch code %d", type);
  AppendResultLog(KS_LOG_PATCHCODE, "Patch code Page Number: [ %d ], Type: [ %s ]\n", s->page + 1, name);
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : %d\n", "PatchCodePageNumber", s->page + 1);
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : \"%s\"\n", "PatchCodeType", name);
  ++s->dwPatchCodeCount;
}

// The "Blur" filter, and descreening's blur at the scanned resolution
// before the page is reduced to the asked one. It runs after the crop: the
// blur spreads the sheet's edges over its window, which would move the
// edges the crop finds and so change the page's size. Descreening gives
// the page its tone first where it can (descreen_tone.h).
KsStatus Blur(Kestova_Scanner* s) {
  const bool descreen = IsOn(s, OPT_DESCREEN);
  const WORD bpp = s->imageInfo.BitsPerPixel;
  if (!(descreen || s->adv_setting.Filter == 1) || (bpp != 8 && bpp != 24)) return SANE_STATUS_GOOD;
  const char* prefix = descreen ? "Descreen - " : "";
  if (descreen) ToneBeforeDescreenBlur(s);
  DBG(3, "=>%sDoBlur()\n", prefix);
  if (BlurPage(s->ip_buffer.pBuffer, s->imageInfo, kPageBlurIntensity) != SANE_STATUS_GOOD) {
    DBG(3, "<=DoImageProcess(), status = %s\n", "SANE_STATUS_NO_MEM");
    return SANE_STATUS_NO_MEM;
  }
  DBG(3, "<=%sDoBlur()\n", prefix);
  return SANE_STATUS_GOOD;
}

KsStatus DeskewCrop(Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  const bool applies = !a.BlankPageRemoval && IsOn(s, OPT_AUTO_CROP_DESKEW) && g_SWImageProcess_Crop == 1 &&
                       !a.MergeTwoSides && !a.FlatbedMultiCrop &&
                       !(a.JpegTransferInfo.JpegScan && IsOn(s, OPT_LONG_PAPER_SCAN));
  if (!applies) return SANE_STATUS_GOOD;
  long detail = 0;
  return DeskewCropInto(s, &s->ip_buffer, 0, &detail);
}

// The own rotations by the option's entry.
struct OwnRotation {
  int entry;
  int (*rotate)(BYTE*, Image_Info*);
};
constexpr OwnRotation kOwnRotations[] = {
    {kRotate90, RotateCW90Image}, {kRotate180, Rotate180Image}, {kRotate270, RotateCCW90Image}};

KsStatus Rotate(Kestova_Scanner* s) {
  const int entry = ListEntry(s, OPT_ROTATION, gRotate_list);
  if (entry == kRotateNone) return SANE_STATUS_GOOD;
  if (g_SWImageProcess_Rotate) {
    for (const OwnRotation& r : kOwnRotations) {
      if (r.entry != entry) continue;
      r.rotate(s->ip_buffer.pBuffer, &s->imageInfo);
      return SANE_STATUS_GOOD;
    }
  }
  const bool orient = AutoOrientationApplies(s) && (!IsOn(s, OPT_AUTO_CROP_DESKEW) || g_SWImageProcess_Crop == 0) &&
                      !s->adv_setting.MergeTwoSides;
  if (!orient) return SANE_STATUS_GOOD;
  const BYTE mode = AutoOrientationMode(s);
  DBG(3, "=>PV_AutoOrientation(), AOMode = %d\n", mode);
  return LibraryStep(s, "PV_AutoOrientation", [&](BYTE* in, BYTE** out, NIDATA* ni, long* d) {
    return PV_AutoOrientation(in, out, ni, mode, d);
  });
}

KsStatus PunchHole(Kestova_Scanner* s) {
  if (!IsOn(s, OPT_PUNCH_HOLE_REMOVAL)) return SANE_STATUS_GOOD;
  return LibraryStep(s, "PV_PunchHoleRemoval",
                     [](BYTE* in, BYTE** out, NIDATA* ni, long* d) { return PV_PunchHoleRemoval(in, out, ni, d); });
}

KsStatus BackgroundProcess(Kestova_Scanner* s) {
  if (ListEntry(s, OPT_BG_PROCESS, gBGProcessMode_list) == 0) return SANE_STATUS_GOOD;
  const auto& b = s->adv_setting.BackgroundProcess;
  DBG(3, "s->adv_setting.BackgroundProcess.BGProcess = %d\n", b.BGProcess);
  DBG(3, "s->adv_setting.BackgroundProcess.Sensitivity = %d\n", b.Sensitivity);
  DBG(3, "s->adv_setting.BackgroundProcess.Mode = %d\n", b.Mode);
  DBG(3, "s->adv_setting.BackgroundProcess.FillColor = %d\n", b.FillColor);
  DBG(3, "s->adv_setting.BackgroundProcess.FillColor_Gray = %d\n", b.FillColor_Gray);
  DBG(3, "s->adv_setting.BackgroundProcess.FillColor_R = %d\n", b.FillColor_R);
  DBG(3, "s->adv_setting.BackgroundProcess.FillColor_G = %d\n", b.FillColor_G);
  DBG(3, "s->adv_setting.BackgroundProcess.FillColor_B = %d\n", b.FillColor_B);
  return LibraryStep(s, "PV_BackgroundProcess", [&](BYTE* in, BYTE** out, NIDATA* ni, long* d) {
    return PV_BackgroundProcess(in, out, ni, b.BGProcess, b.Sensitivity, b.Mode, b.FillColor, b.FillColor_Gray,
                                b.FillColor_R, b.FillColor_G, b.FillColor_B, d);
  });
}

KsStatus BookScanCorrection(Kestova_Scanner* s) {
  if (s->source_mode != KS_NORMAL || !IsOn(s, OPT_BOOK_SCAN_CORRECTION)) return SANE_STATUS_GOOD;
  return LibraryStep(s, "PV_BookScanCorrection",
                     [](BYTE* in, BYTE** out, NIDATA* ni, long* d) { return PV_BookScanCorrection(in, out, ni, d); });
}

KsStatus RunChain(Kestova_Scanner* s) {
  KsStatus st = SwitchBackground(s);
  if (st == SANE_STATUS_GOOD) DetectPatchCode(s);
  for (KsStatus (*step)(Kestova_Scanner*) :
       {DeskewCrop, Blur, Rotate, PunchHole, BackgroundProcess, BookScanCorrection}) {
    if (st != SANE_STATUS_GOOD) break;
    st = step(s);
  }
  return st;
}

// ip_buffer := the raw page (driver_buffer with raw_info). On a page's first
// output the chain's result is written back into driver_buffer before
// anything reads it again, so the two allocations may change places instead
// (when they have the same size, so both keep theirs): only the page's
// bytes are read from either buffer, and those are the same.
KsStatus CopyRawToWorkingBuffer(Kestova_Scanner* s, bool raw_page_rewritten) {
  s->imageInfo = s->raw_info;
  const uint64_t size = ImageBytes(s->imageInfo);
  DBG(3, "Scan size = [ %u ]\n", static_cast<unsigned>(size));
  TraceInfo("[original image info]\n", s->imageInfo);
  if (!FitsPageBuffers(s, size)) return SANE_STATUS_IO_ERROR;
  s->driver_buffer.dwDataSize = size;
  if (raw_page_rewritten && s->ip_buffer.dwBufferSize == s->driver_buffer.dwBufferSize) {
    std::swap(s->ip_buffer.pBuffer, s->driver_buffer.pBuffer);
    s->driver_buffer.pData = s->driver_buffer.pBuffer;
  } else {
    std::memcpy(s->ip_buffer.pBuffer, s->driver_buffer.pBuffer, size);
  }
  s->ip_buffer.pData = s->ip_buffer.pBuffer;
  s->ip_buffer.dwDataSize = size;
  return SANE_STATUS_GOOD;
}

// Whether outputs beyond the one made first are owed for this page.
bool FurtherOutputsOwed(BYTE owed) { return (owed & static_cast<BYTE>(~FirstOwedOutput(owed))) != 0; }

// driver_buffer := the prepared page, which every further output starts from.
KsStatus UpdateRawPage(Kestova_Scanner* s) {
  TraceInfo("[after ip image info]\n", s->imageInfo);
  DBG(3, "Update raw data buffer\n");
  const uint64_t size = ImageBytes(s->imageInfo);
  if (!FitsPageBuffers(s, size)) return SANE_STATUS_IO_ERROR;
  s->ip_buffer.dwDataSize = size;
  // Only a further output of this page starts from driver_buffer again; the
  // page's only output is made in ip_buffer and nothing else reads the copy.
  if (FurtherOutputsOwed(s->bRemainOutputMode)) std::memcpy(s->driver_buffer.pBuffer, s->ip_buffer.pBuffer, size);
  s->driver_buffer.pData = s->driver_buffer.pBuffer;
  s->driver_buffer.dwDataSize = size;
  s->raw_info = s->imageInfo;
  return SANE_STATUS_GOOD;
}

}  // namespace

BYTE OwedOutputs(BYTE multistream_internal, bool front) {
  BYTE owed = 0;
  for (const OwedOutput& o : kOwedOutputs)
    if (multistream_internal & (front ? o.front_bit : o.rear_bit)) owed |= o.output;
  return owed;
}

int PatchCodeType(long detail) {
  return detail <= kFirstPatchDetail && detail >= kLastPatchDetail ? static_cast<int>(-1024 - detail) : 0;
}

KsStatus DoImageProcess(Kestova_Scanner* s) {
  // The first output of a page runs the chain and then UpdateRawPage.
  KsStatus st = CopyRawToWorkingBuffer(s, s->bRemainOutputMode == 0);
  if (st != SANE_STATUS_GOOD) {
    EndScanAndFreeBuff(s);
    return st;
  }
  if (s->bRemainOutputMode != 0) return SANE_STATUS_GOOD;
  DBG(3, "%s", s->bFrontScan ? "Front Scan\n" : "Rear Scan\n");
  s->bRemainOutputMode |= OwedOutputs(s->adv_setting.MultistreamInternal, s->bFrontScan != 0);
  s->bToneBeforeBlur = 0;
  DBG(3, "=>DoImageProcess()\n");
  st = RunChain(s);
  if (st == SANE_STATUS_GOOD) st = UpdateRawPage(s);
  DBG(3, "<=DoImageProcess(), status = %s\n", get_error_string(st));
  if (st != SANE_STATUS_GOOD) EndScanAndFreeBuff(s);
  return st;
}
