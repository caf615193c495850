/*
 * Turns option values into arguments for the image library's crop, deskew and merge calls, and
 * brings a call's output back into the handle. CropArgumentsFor gathers rotation, orientation
 * mode, margins and the bad-pixel switch, which DeskewCropInto passes to PV_DeskewCrop.
 * TakeLibraryImage then puts the output into the destination buffer and derives the geometry from
 * NIDATA. NIDATA has to be filled from s->imageInfo before the call, because s->imageInfo is
 * overwritten after a successful one.
 */
#include "library_step.h"

#include <string_view>

#include "backend_state.h"
#include "option_reading.h"
#include "options/string_lists.h"
#include "sanei/sanei_debug.h"
#include "scan/transfer/image_info.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

namespace {

constexpr int kRotateAutoOrientation = 4;

// Orientation modes of the library by the option's entry name.
struct AoModeName {
  const char* name;
  BYTE mode;
};
constexpr AoModeName kAoModes[] = {{"Quick", 0}, {"Full text", 1}, {"Complexity", 6}};

}  // namespace

bool AutoOrientationApplies(const Kestova_Scanner* s) {
  return g_IMAGE_PROCESS_ENABLE_AUTO_ORIENTATION && g_SWImageProcess_AutoOrientation == 1 &&
         ListEntry(s, OPT_ROTATION, gRotate_list) == kRotateAutoOrientation;
}

BYTE AutoOrientationMode(const Kestova_Scanner* s) {
  const char* value = s->val[OPT_AUTO_ORIENTATION_MODE].s;
  if (!value) return 0;
  for (const AoModeName& m : kAoModes)
    if (std::string_view(value) == m.name) return m.mode;
  // An unset or unknown name gives 0, the same mode as "Quick".
  return 0;
}

CropArguments CropArgumentsFor(const Kestova_Scanner* s, WORD resolution) {
  CropArguments a{};
  const bool ao = AutoOrientationApplies(s);
  // Selector 2 goes with the mode from the option. Without automatic orientation the mode is
  // forced to 0, so a value still standing in the option is not passed on.
  a.bRotate = ao ? 2 : 1;
  a.bAOMode = ao ? AutoOrientationMode(s) : 0;
  a.margins.Top = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_TOP].w, resolution);
  a.margins.Bottom = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_BOTTOM].w, resolution);
  a.margins.Left = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_LEFT].w, resolution);
  a.margins.Right = MillimetresToPixels(s->val[OPT_AUTO_CROP_DESKEW_ADJ_RIGHT].w, resolution);
  a.bEnableBadPixelRemoval = IsOn(s, OPT_BAD_PIXEL_REMOVAL) ? 1 : 0;
  return a;
}

void ImageInfoFromNiData(const NIDATA& ni, Image_Info* info) {
  const int mode = ni.OutImage.OutMode & NI_MODE_MASK;
  const DWORD bw_bytes = mode == NI_MODE_BW ? ni.OutImage.BW.BytesPerLine : 0;
  UpdateImageInfo(mode, bw_bytes, ni.OutImage.ImageWidth, ni.OutImage.ImageHeight, info);
}

KsStatus TakeLibraryImage(Kestova_Scanner* s, const BYTE* in, BYTE* out, BUFFER* dest, NIDATA* ni, Image_Info* info) {
  // A null output, or one equal to the input, means there is no separate image to take over, and
  // only the geometry is updated.
  if (out && out != in) {
    const SANE_Status st = UpdateIpBuffer(s, out, dest, ni);
    if (st != SANE_STATUS_GOOD) return st;
  }
  // Reached only once dest holds the image, so after a failed buffer update *info still describes
  // the old one.
  ImageInfoFromNiData(*ni, info);
  return SANE_STATUS_GOOD;
}

KsStatus DeskewCropInto(Kestova_Scanner* s, BUFFER* buf, int flatbed_multi_crop, long* detail) {
  NIDATA ni;
  InitialNiData(s, &ni, &s->imageInfo);
  const CropArguments c = CropArgumentsFor(s, s->imageInfo.Resolution);
  const BYTE bg = s->adv_setting.BgSetting;
  DBG(3,
      "=>PV_DeskewCrop(), bRotate = %d, bAOMode = %d, bEnableBadPixelRemoval = %d, bFlatbedMultiCrop = %d, bBgMode = "
      "%d\n",
      c.bRotate, c.bAOMode, c.bEnableBadPixelRemoval, flatbed_multi_crop, bg);
  BYTE* in = buf->pBuffer;
  BYTE* out = nullptr;
  *detail = 0;
  const long ret = PV_DeskewCrop(in, &out, &ni, c.bRotate, c.bAOMode, c.margins, c.bEnableBadPixelRemoval,
                                 flatbed_multi_crop, bg, detail);
  DBG(3, "<=PV_DeskewCrop(), status = %ld, %ld\n", ret, *detail);
  // A refusal by the library is not an error for the job. With *detail at 0 the flatbed multi-crop
  // also asks for no further images.
  if (ret != 0) {
    *detail = 0;
    return SANE_STATUS_GOOD;
  }
  return TakeLibraryImage(s, in, out, buf, &ni, &s->imageInfo);
}
