/*
 * Hands image steps over to the scanner through a single record. The helpers for cropping,
 * orientation and rotation each test the device's ability, the user's options and conflicting
 * modes, then fill their fields and clear the matching g_SWImageProcess flag, which marks the step
 * as no longer left to software. SendHardwareProcessing passes the record to the driver only when
 * at least one step applies.
 */
#include "scan/request/hardware_processing.h"

#include <cmath>
#include <cstring>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "options/option_helpers.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"

namespace {

constexpr WORD kMaxHardwareRes = 300;
// Margins are sent as sign and magnitude, with the top bit as the sign, not as two's complement.
constexpr WORD kNegativeMargin = 0x8000;
constexpr BYTE kCropAndDeskew = 3;
// Side 0 asks for both sides.
constexpr DWORD kBothSides = 0;

struct RotationEntry {
  const char* text;  // value of the rotation option
  BYTE device_rotate;
};
const RotationEntry kRotations[] = {{"90", 1}, {"180", 2}, {"270", 3}};
const char kAutoOrientation[] = "Auto Orientation";

// LogHWProcess expands this list, so a field added to the record is logged only if it is named
// here too.
#define KS_HWPROCESS_FIELDS(X)                                                                        \
  X(Version) X(Size) X(AutoColor) X(BlurLevel) X(SharpenLevel) X(RemoveBG) X(BlankDetect)             \
  X(Hori_MagSwitch) X(Ver_MagSwitch) X(WatermarkSwitch) X(ImageMode) X(AutoOrientation) X(CropDeskew) \
  X(CropDeskewMarginBottom) X(CropDeskewMarginRight) X(CropDeskewMarginTop) X(CropDeskewMarginLeft)   \
  X(Rotate) X(ImageWidthResize) X(ImageHeightResize) X(CropBgPaddingR) X(CropBgPaddingG)              \
  X(CropBgPaddingB) X(EraseVerticalLine) X(Descreen) X(ColorMatrix) X(CropCarrierSheetMode)

// Every field of the record, one line each; packed fields are read by value.
void LogHWProcess(const HWIMAGEPROCPARAMETER_VER200& r) {
#define KS_LOG_HW_FIELD(name) DBG(3, "%s = %ld\n", #name, static_cast<long>(r.name));
  KS_HWPROCESS_FIELDS(KS_LOG_HW_FIELD)
#undef KS_LOG_HW_FIELD
}

BYTE DeviceRotation(const Kestova_Scanner* s) {
  for (const RotationEntry& r : kRotations)
    if (StringValueIs(s, OPT_ROTATION, r.text)) return r.device_rotate;
  // Other texts, Auto Orientation among them, give 0, so a fixed rotation and automatic
  // orientation are not requested together.
  return 0;
}

bool CropAndDeskew(const Kestova_Scanner* s, WORD xres, HWIMAGEPROCPARAMETER_VER200* r) {
  // Needs both abilities, since one value asks for crop and deskew together; merged sides and
  // flatbed multi-crop rule it out.
  if (!g_IMAGE_PROCESS_ENABLE_CROP_DESKEW || !s->hw_ability.AutoCrop || !s->hw_ability.AutoDeskew ||
      s->adv_setting.MergeTwoSides || !s->val[OPT_AUTO_CROP_DESKEW].w || s->val[OPT_FLATBED_MULTICROP].w)
    return false;
  r->CropDeskew = kCropAndDeskew;
  r->CropDeskewMarginTop = HardwareCropMargin(s->val[OPT_AUTO_CROP_DESKEW_ADJ_TOP].w, xres);
  r->CropDeskewMarginBottom = HardwareCropMargin(s->val[OPT_AUTO_CROP_DESKEW_ADJ_BOTTOM].w, xres);
  r->CropDeskewMarginLeft = HardwareCropMargin(s->val[OPT_AUTO_CROP_DESKEW_ADJ_LEFT].w, xres);
  r->CropDeskewMarginRight = HardwareCropMargin(s->val[OPT_AUTO_CROP_DESKEW_ADJ_RIGHT].w, xres);
  g_SWImageProcess_Crop = 0;
  return true;
}

bool AutoOrientation(const Kestova_Scanner* s, HWIMAGEPROCPARAMETER_VER200* r) {
  if (!g_IMAGE_PROCESS_ENABLE_AUTO_ORIENTATION || !s->hw_ability.AutoOrientation || s->adv_setting.MergeTwoSides ||
      s->adv_setting.FlatbedMultiCrop || !StringValueIs(s, OPT_ROTATION, kAutoOrientation))
    return false;
  r->AutoOrientation = 1;
  g_SWImageProcess_AutoOrientation = 0;
  return true;
}

bool Rotation(const Kestova_Scanner* s, HWIMAGEPROCPARAMETER_VER200* r) {
  const BYTE rotate = DeviceRotation(s);
  if (!s->hw_ability.Rotate || s->adv_setting.MergeTwoSides || rotate == 0) return false;
  r->Rotate = rotate;
  g_SWImageProcess_Rotate = 0;
  return true;
}

}  // namespace

// At 300 dpi, 2 mm is 23.6 pixels and gives 23 (0x0017), while -2 mm gives 0x8017.
WORD HardwareCropMargin(SANE_Word millimetres, WORD xres) {
  const double mm = SANE_UNFIX(millimetres);
  const WORD pixels = static_cast<WORD>(std::fabs(mm) / 25.4 * xres);
  return mm < 0 ? static_cast<WORD>(pixels | kNegativeMargin) : pixels;
}

// Returns whether any step applies. Building also clears the software flags, so call it only when
// the record is meant to be sent.
bool BuildHardwareProcessing(const Kestova_Scanner* s, WORD xres, HWIMAGEPROCPARAMETER_VER200* r) {
  // Fields that no step below sets stay 0.
  std::memset(r, 0, sizeof *r);
  r->Version = 200;
  r->Size = sizeof *r;
  bool send = CropAndDeskew(s, xres, r);
  // The magnification switches depend on the device's ability alone, not on an option, so such a
  // device gets a record even when nothing else applies.
  if (s->hw_ability.Horz_Magnification_Correction) {
    r->Hori_MagSwitch = 1;
    send = true;
  }
  if (s->hw_ability.Vert_Magnification_Correction) {
    r->Ver_MagSwitch = 1;
    send = true;
  }
  // The helper stands left of || so that it runs even when send is already true; the other way
  // round, short-circuiting would skip it and leave its fields unset.
  send = AutoOrientation(s, r) || send;
  send = Rotation(s, r) || send;
  return send;
}

KsStatus SendHardwareProcessing(const Kestova_Scanner* s, WORD xres) {
  // Leaving the hardware out counts as success: the older interface, an unbound function, more
  // than 300 dpi or long paper. This comes before the build, so the software flags keep their
  // values.
  if (!g_bNewKsApi || !KSSetHWProcess || xres > kMaxHardwareRes || s->val[OPT_LONG_PAPER_SCAN].w)
    return SANE_STATUS_GOOD;
  HWIMAGEPROCPARAMETER_VER200 record;
  if (!BuildHardwareProcessing(s, xres, &record)) return SANE_STATUS_GOOD;
  LogHWProcess(record);
  const LONG ret = KSSetHWProcess(KS_APPLICATION_ID, &g_HDevice, &record, kBothSides);
  DBG(3, "<=KSSetHWProcess(), ret = %ld\n", static_cast<long>(ret));
  return ret == 0 ? SANE_STATUS_GOOD : MapDriverCode(ret, true);
}
