/*
 * Carries out the follow-up work of a frontend write once the new value sits in the handle's value
 * table. A lookup by option number yields a row with a handler and the reload flags that go with
 * it. The handlers take their input from the stored values, copy choices into the mode fields and
 * job settings, and switch dependent options on or off. Several rules read the value of another
 * option as well, so related handlers repeat the same condition and have to be changed together.
 * The handlers defined here all return the good status, even when a text matches no list entry.
 */
#include "set_effects.h"

#include <cstring>

#include "backend_state.h"
#include "change_handlers.h"
#include "device_actions.h"
#include "long_paper_crop.h"
#include "loading/lld_binding.h"
#include "option_helpers.h"
#include "option_table.h"
#include "sanei/sanei_debug.h"
#include "string_lists.h"

namespace {

constexpr SANE_Int OPTS = SANE_INFO_RELOAD_OPTIONS;
constexpr SANE_Int PARAMS = SANE_INFO_RELOAD_PARAMS;

bool IsOn(const Kestova_Scanner* s, int o) { return s->val[o].w != 0; }
// Turns a text into its list position. A null text or one missing from the list gives the
// fallback, and callers pass the current setting as fallback so that it stays as it was. With the
// filter list, "Sharpen" gives 2.
BYTE ListIndexOr(const SANE_String_Const* list, const char* value, BYTE fallback) {
  const int i = StringListIndex(list, value);
  return i < 0 ? fallback : static_cast<BYTE>(i);
}

KsStatus OnMode(Kestova_Scanner* s, int, SANE_Int*) {
  // The mode is matched and stored first, so that the colour handler and the gray and black-white
  // tests in OnAdvColorDropout work from the new c_mode.
  s->c_mode = match_color_mode(s->hw, s->val[OPT_MODE].s);
  OnColorModeChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnResolution(Kestova_Scanner* s, int, SANE_Int* info) {
  UpdateScanLengthRange(s);
  // The table row reports only changed parameters for the resolution, so the reload of the options
  // is added here, and only while long paper scanning is on.
  if (IsOn(s, OPT_LONG_PAPER_SCAN)) *info |= OPTS;
  return SANE_STATUS_GOOD;
}
KsStatus OnScanSize(Kestova_Scanner* s, int, SANE_Int*) {
  OnScanSizeChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnCenterAlignment(Kestova_Scanner* s, int, SANE_Int*) {
  s->bCenterAlignment = IsOn(s, OPT_CENTER_ALIGNMENT) ? 1 : 0;
  return SANE_STATUS_GOOD;
}
KsStatus OnLongPaper(Kestova_Scanner* s, int, SANE_Int*) {
  UpdateScanLengthRange(s);
  ApplyLongPaperCropRule(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnUltrasonic(Kestova_Scanner* s, int, SANE_Int*) {
  const bool enable = StringValueIs(s, OPT_ULTRASONIC, "Enable");
  SetSettable(s, OPT_ULTRASONIC_SENSITIVITY, enable);
  // Stopping after a multifeed serves two detectors, ultrasonic and additional length. It stays
  // settable while either is enabled, so switching ultrasonic off alone does not take it away.
  if (enable || StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable")) {
    SetSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED, true);
  } else {
    // With both detectors off the value is cleared before the shared handler below runs, which
    // then works from 0 instead of a leftover 1.
    s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w = 0;
    SetSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED, false);
  }
  OnStopScanAfterMultifeedChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnAdditionalLength(Kestova_Scanner* s, int, SANE_Int*) {
  OnAdditionalLengthDetectionChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnStopAfterMultifeed(Kestova_Scanner* s, int, SANE_Int*) {
  OnStopScanAfterMultifeedChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnStopMode(Kestova_Scanner* s, int, SANE_Int*) {
  // Needs both conditions: stopping is on, and the mode equals entry 1 of its list, "Ask". With
  // "Stop" selected the status option is inactive.
  SetActive(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS,
            IsOn(s, OPT_STOP_SCANNING_AFTER_MULTIFEED) &&
                StringValueIs(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, gStopScanAfterMultifeedMode_list[1]));
  return SANE_STATUS_GOOD;
}
// Only records that the frontend supplied a gamma table. The single vector has its own flag, while
// the red, green and blue vectors share the other one. Both flags are globals rather than fields
// of the handle, and nothing here lowers them.
KsStatus OnGammaVector(Kestova_Scanner*, int option, SANE_Int*) {
  if (option == OPT_GAMMA_VECTOR) {
    g_bAPSetGamma = 1;
    DBG(3, "OPT_GAMMA_VECTOR(%d), option = %d\n", OPT_GAMMA_VECTOR, option);
    DBG(3, "AP Set gamma\n");
  } else {
    g_bAPSetRGBGamma = 1;
  }
  return SANE_STATUS_GOOD;
}
KsStatus OnAutoCropDeskew(Kestova_Scanner* s, int, SANE_Int*) {
  OnAutoCropDeskewChange(s);
  UpdateScanLengthRange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnRotation(Kestova_Scanner* s, int, SANE_Int*) {
  // The fifth rotation entry, "Auto Orientation", becomes null when the list is cut, so it is
  // tested before it is used as a comparison text. The order of the three conditions matters for
  // that reason.
  SetActive(s, OPT_AUTO_ORIENTATION_MODE,
            g_IMAGE_PROCESS_ENABLE_AUTO_ORIENTATION && gRotate_list[4] && StringValueIs(s, OPT_ROTATION, gRotate_list[4]));
  return SANE_STATUS_GOOD;
}
// Keeps exactly one of the two limits settable: the threshold when the mode equals entry 0,
// "Threshold", and the image size in every other case.
void ApplyBlankPageModeRule(Kestova_Scanner* s) {
  const bool threshold = StringValueIs(s, OPT_BLANKPAGE_REMOVAL_MODE, gBlankPageRemovalMode_list[0]);
  SetSettable(s, OPT_BLANKPAGE_THRESHOLD, threshold);
  SetSettable(s, OPT_BLANKPAGE_IMAGE_SIZE, !threshold);
}
KsStatus OnBlankPageRemoval(Kestova_Scanner* s, int, SANE_Int*) {
  if (IsOn(s, OPT_BLANKPAGE_REMOVAL)) {
    SetSettable(s, OPT_BLANKPAGE_REMOVAL_MODE, true);
    ApplyBlankPageModeRule(s);
  } else {
    // Switching off closes the mode and both limits in one call over consecutive option numbers,
    // so these options must stay neighbours in the numbering. Switching on cannot use the range,
    // because only one limit may open.
    SetSettableRange(s, OPT_BLANKPAGE_REMOVAL_MODE, OPT_BLANKPAGE_IMAGE_SIZE, false);
  }
  ApplyLongPaperCropRule(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnBlankPageRemovalMode(Kestova_Scanner* s, int, SANE_Int*) {
  ApplyBlankPageModeRule(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnColorDropout(Kestova_Scanner* s, int, SANE_Int*) {
  OnColorDropoutChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnAdvColorDropout(Kestova_Scanner* s, int, SANE_Int*) {
  const SANE_Word v = s->val[OPT_ADV_COLORDROPOUT].w;
  const int choice = StringListIndex(gColorDropout_list, s->val[OPT_COLORDROPOUT].s);
  // Positions 1 to 3 are "Red", "Green" and "Blue". Advanced dropout has sub-options only for
  // these; "Custom" is position 4 and closes both the mode and the threshold, as does a text not
  // in the list, which gives -1.
  if (choice >= 1 && choice <= 3 && v == 1) {
    SetSettable(s, OPT_ADV_COLORDROPOUT_MODE, true);
    SetSettable(s, OPT_ADV_COLORDROPOUT_THRESHOLD, StringValueIs(s, OPT_ADV_COLORDROPOUT_MODE, "Quality"));
  } else {
    SetSettableRange(s, OPT_ADV_COLORDROPOUT_MODE, OPT_ADV_COLORDROPOUT_THRESHOLD, false);
  }
  const bool gray = color_mode_has_gray(s, s->c_mode), bw = color_mode_has_bw(s, s->c_mode);
  // Advanced dropout takes the gray and binarization settings away while it is on and hands them
  // back when it goes off. Each group is touched only if the current colour mode includes that
  // kind of image.
  if (v) {
    if (gray) SetSettableRange(s, OPT_GRAY_TYPE, OPT_GRAY_THRESHOLD, false);
    if (bw) SetSettableRange(s, OPT_BINARIZATION, OPT_BINARIZATION_BRIGHTNESS, false);
  } else {
    if (gray) SetSettableRange(s, OPT_GRAY_TYPE, OPT_GRAY_THRESHOLD, true);
    if (bw) {
      SetSettable(s, OPT_BINARIZATION, true);
      const bool dynamic = StringValueIs(s, OPT_BINARIZATION, "Dynamic Threshold");
      // Reopening follows the chosen method: "Dynamic Threshold" opens the value but not the
      // brightness, "Fixed Processing" opens both, and halftones or diffusion open the brightness
      // only.
      SetSettable(s, OPT_BINARIZATION_VALUE, dynamic || StringValueIs(s, OPT_BINARIZATION, "Fixed Processing"));
      SetSettable(s, OPT_BINARIZATION_BRIGHTNESS, !dynamic);
    }
  }
  return SANE_STATUS_GOOD;
}
KsStatus OnAdvColorDropoutMode(Kestova_Scanner* s, int, SANE_Int*) {
  SetSettable(s, OPT_ADV_COLORDROPOUT_THRESHOLD, StringValueIs(s, OPT_ADV_COLORDROPOUT_MODE, "Quality"));
  return SANE_STATUS_GOOD;
}
KsStatus OnDespeckle(Kestova_Scanner* s, int, SANE_Int*) {
  OnDespeckleModeChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnDespeckleRatio(Kestova_Scanner* s, int, SANE_Int*) {
  const int r = s->val[OPT_DESPECKLE_RATIO].w;
  // The upper limit is the number of pixels in a square of side 2r+1, less one. A ratio of 1 gives
  // 3 x 3 - 1 = 8, and a ratio of 2 gives 5 x 5 - 1 = 24.
  s->hw->despeckle_dots_range = {0, (2 * r + 1) * (2 * r + 1) - 1, 1};
  return SANE_STATUS_GOOD;
}
KsStatus OnFormLineRemoval(Kestova_Scanner* s, int, SANE_Int*) {
  // The list position is the stored code, so "None" is 0 and "Vertical" is 3. Reordering the list
  // would change the meaning of the setting. The code is stored before the dependent handler runs.
  s->adv_setting.FormLineRemoval = ListIndexOr(gFormLineRemovalMode_list, s->val[OPT_FORM_LINE_REMOVAL].s,
                                               s->adv_setting.FormLineRemoval);
  OnFormLineRemovalChange(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnFilter(Kestova_Scanner* s, int, SANE_Int*) {
  s->adv_setting.Filter = ListIndexOr(gFilter_list, s->val[OPT_FILTER].s, s->adv_setting.Filter);
  return SANE_STATUS_GOOD;
}
KsStatus OnSplitImage(Kestova_Scanner* s, int, SANE_Int*) {
  s->adv_setting.SplitImage = ListIndexOr(gSplitImageMode_list, s->val[OPT_SPLIT_IMAGE].s, s->adv_setting.SplitImage);
  return SANE_STATUS_GOOD;
}
KsStatus OnEdgeCleanup(Kestova_Scanner* s, int, SANE_Int*) {
  const bool on = IsOn(s, OPT_EDGE_CLEANUP);
  SetSettableRange(s, OPT_EDGE_CLEANUP_COLOR, OPT_EDGE_EXTEND, on);
  SetActiveRange(s, OPT_EDGE_CLEANUP_COLOR, OPT_EDGE_EXTEND, on);
  return SANE_STATUS_GOOD;
}
KsStatus OnMergeMode(Kestova_Scanner* s, int, SANE_Int*) {
  s->adv_setting.MergeTwoSidesMode =
      ListIndexOr(gMergeImageMode_list, s->val[OPT_MERGE2SIDES_MODE].s, s->adv_setting.MergeTwoSidesMode);
  return SANE_STATUS_GOOD;
}
KsStatus OnGrayType(Kestova_Scanner* s, int, SANE_Int*) {
  const BYTE quality = ListIndexOr(gGrayImageMode_list, s->val[OPT_GRAY_TYPE].s, s->adv_setting.Gray.GrayQuality);
  s->adv_setting.Gray.GrayQuality = quality;
  // The threshold belongs to entry 0, "Document". "Photo" and "Normal" close it.
  SetSettable(s, OPT_GRAY_THRESHOLD, quality == 0);
  return SANE_STATUS_GOOD;
}
KsStatus OnGrayThreshold(Kestova_Scanner* s, int, SANE_Int*) {
  // The cast keeps the low eight bits, so the option's range has to stay within 0 to 255.
  s->adv_setting.Gray.Threshold = static_cast<BYTE>(s->val[OPT_GRAY_THRESHOLD].w);
  return SANE_STATUS_GOOD;
}
KsStatus OnAutoScanSourceSetting(Kestova_Scanner* s, int, SANE_Int*) {
  ApplyAutoColorRule(s);
  return SANE_STATUS_GOOD;
}
KsStatus OnColorMatch(Kestova_Scanner* s, int, SANE_Int*) {
  const int i = StringListIndex(gColorMatch_list, s->val[OPT_COLOR_MATCH].s);
  if (i >= 0) s->adv_setting.Color.ColorMatch = static_cast<BYTE>(i);
  return SANE_STATUS_GOOD;
}
KsStatus OnMultistream(Kestova_Scanner* s, int, SANE_Int*) {
  // The colour entries stand for modes 0, 2, 3 and 4 of the multi-stream list.
  static const BYTE kColourModes[] = {0, 2, 3, 4};
  static const BYTE kGrayModes[] = {0, 1};
  const char* v = s->val[OPT_MULTISTREAM_LIST].s;
  // The colour type decides which of the two lists the text belongs to. "Color + BW" is position 2
  // of the colour list and becomes mode 3, while "Gray + BW" is position 1 of the gray list and
  // becomes mode 1. An unknown text or another colour type leaves the mode alone.
  if (s->adv_setting.MultistreamColorType == 0) {
    const int i = StringListIndex(gColorMultistream_list, v);
    if (i >= 0) s->adv_setting.MultistreamListMode = kColourModes[i];
  } else if (s->adv_setting.MultistreamColorType == 1) {
    const int i = StringListIndex(gGrayMultistream_list, v);
    if (i >= 0) s->adv_setting.MultistreamListMode = kGrayModes[i];
  }
  // The flag is down just for the duration of the colour handler and is raised again right after
  // it. A return added between the two assignments would leave it down for later calls.
  g_bUpdateMultistreamInfo = 0;
  OnColorModeChange(s);
  g_bUpdateMultistreamInfo = 1;
  return SANE_STATUS_GOOD;
}

// Rows are found by option number, so their order is free, but a second row for the same option
// would never be reached. A null handler still reports its flags, as for the preview. A flag
// column of 0 does not rule out a reload, since a handler can add flags itself, as the cache mode
// does.
const SetEffectRow kSetEffects[] = {
    {OPT_MODE, OnMode, OPTS | PARAMS},
    {OPT_RESOLUTION, OnResolution, PARAMS},
    {OPT_PREVIEW, nullptr, PARAMS},
    {OPT_SOURCE, OnSourceModeChange, OPTS | PARAMS},
    {OPT_TL_X, OnScanSize, OPTS | PARAMS},
    {OPT_TL_Y, OnScanSize, OPTS | PARAMS},
    {OPT_BR_X, OnScanSize, OPTS | PARAMS},
    {OPT_BR_Y, OnScanSize, OPTS | PARAMS},
    {OPT_CENTER_ALIGNMENT, OnCenterAlignment, 0},
    {OPT_LONG_PAPER_SCAN, OnLongPaper, OPTS | PARAMS},
    {OPT_ULTRASONIC, OnUltrasonic, OPTS},
    {OPT_ADDITIONAL_LENGTH_DETECTION, OnAdditionalLength, OPTS},
    {OPT_STOP_SCANNING_AFTER_MULTIFEED, OnStopAfterMultifeed, OPTS},
    {OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, OnStopMode, OPTS},
    {OPT_POWERSAVING, OnPowerSavingModeChange, OPTS},
    {OPT_POWERSAVING_TIME, OnPowerSavingTimeChange, OPTS},
    {OPT_POWEROFF, OnPowerOffModeChange, OPTS},
    {OPT_POWEROFF_TIME, OnPowerOffTimeChange, 0},
    {OPT_GAMMA_VECTOR, OnGammaVector, 0},
    {OPT_GAMMA_VECTOR_R, OnGammaVector, 0},
    {OPT_GAMMA_VECTOR_G, OnGammaVector, 0},
    {OPT_GAMMA_VECTOR_B, OnGammaVector, 0},
    {OPT_RESET_PADSCAN_COUNT, OnCounterResetButton, OPTS},
    {OPT_RESET_ROLLER_COUNT, OnCounterResetButton, OPTS},
    {OPT_RESET_REVERSE_ROLLER_COUNT, OnCounterResetButton, OPTS},
    {OPT_RESET_PICKUP_ROLLER_COUNT, OnCounterResetButton, OPTS},
    {OPT_CALIBRATION, OnDoCalibration, 0},
    {OPT_AUTO_CROP_DESKEW, OnAutoCropDeskew, OPTS},
    {OPT_ROTATION, OnRotation, OPTS},
    {OPT_BLANKPAGE_REMOVAL, OnBlankPageRemoval, OPTS},
    {OPT_BLANKPAGE_REMOVAL_MODE, OnBlankPageRemovalMode, OPTS},
    {OPT_COLORDROPOUT, OnColorDropout, OPTS},
    {OPT_ADV_COLORDROPOUT, OnAdvColorDropout, OPTS},
    {OPT_ADV_COLORDROPOUT_MODE, OnAdvColorDropoutMode, OPTS},
    {OPT_DESPECKLE, OnDespeckle, OPTS},
    {OPT_DESPECKLE_RATIO, OnDespeckleRatio, OPTS},
    {OPT_FORM_LINE_REMOVAL, OnFormLineRemoval, OPTS},
    {OPT_FILTER, OnFilter, 0},
    {OPT_SPLIT_IMAGE, OnSplitImage, 0},
    {OPT_EDGE_CLEANUP, OnEdgeCleanup, OPTS},
    {OPT_MERGE2SIDES_MODE, OnMergeMode, 0},
    {OPT_BG_PROCESS, OnBackgroundProcessing, OPTS},
    {OPT_BG_PROCESS_SENSITIVITY, OnBackgroundProcessing, 0},
    {OPT_BG_PROCESS_SETTING, OnBackgroundProcessing, OPTS},
    {OPT_BG_PROCESS_FILLCOLOR_GRAY, OnBackgroundProcessing, 0},
    {OPT_BG_PROCESS_FILLCOLOR_R, OnBackgroundProcessing, 0},
    {OPT_BG_PROCESS_FILLCOLOR_G, OnBackgroundProcessing, 0},
    {OPT_BG_PROCESS_FILLCOLOR_B, OnBackgroundProcessing, 0},
    {OPT_GRAY_TYPE, OnGrayType, OPTS},
    {OPT_GRAY_THRESHOLD, OnGrayThreshold, 0},
    {OPT_BINARIZATION, OnBinarizationSetting, OPTS},
    {OPT_BINARIZATION_VALUE, OnBinarizationSetting, 0},
    {OPT_BINARIZATION_BRIGHTNESS, OnBinarizationSetting, 0},
    {OPT_CACHE_MODE, OnCacheModeSetting, 0},
    {OPT_CACHE_MODE_SETTING_1, OnCacheModeSetting, OPTS},
    {OPT_EJECTPAPER, OnEjectPaper, 0},
    {OPT_PREFEED, OnPrefeedSetting, OPTS},
    {OPT_PREFEED_TIME, OnPrefeedSetting, 0},
    {OPT_MULTISTREAM_LIST, OnMultistream, OPTS},
    {OPT_COLOR_MATCH, OnColorMatch, 0},
    {OPT_AUTO_SCAN_SOURCE_SETTING, OnAutoScanSourceSetting, OPTS},
};

}  // namespace

// Searches the table from the top. The result points into static storage, so it stays valid and
// must not be freed.
const SetEffectRow* FindSetEffect(int option) {
  for (const SetEffectRow& row : kSetEffects)
    if (row.option == option) return &row;
  return nullptr;
}

// Brings everything that depends on the paper source in line with the new one: first the size
// limits, then the options the source allows, then crop and deskew. The handlers called on the way
// read values set just before them, so the order of the blocks matters.
KsStatus OnSourceModeChange(Kestova_Scanner* s, int, SANE_Int*) {
  const int src = match_source_mode(s->hw, s->val[OPT_SOURCE].s);
  s->source_mode = src;
  SetSettable(s, OPT_AUTO_SCAN_SOURCE_SETTING, src == KS_AUTOMATIC);
  Kestova_Device* d = s->hw;
  d->x_range.max = SourceMaxWidth(s, src);
  d->y_range.max = SourceMaxLength(s, src);
  // The new limits can be smaller than those of the previous source, so the bottom-right corner is
  // pulled back to the maximum. A corner within the limits keeps its value.
  if (s->val[OPT_BR_X].w > d->x_range.max) s->val[OPT_BR_X].w = d->x_range.max;
  if (s->val[OPT_BR_Y].w > d->y_range.max) s->val[OPT_BR_Y].w = d->y_range.max;
  if (src != KS_NORMAL) {
    SetSettableRange(s, OPT_CACHE_MODE, OPT_CACHE_MODE_SETTING_1, true);
    // Settable when the cache mode is 1, "Page Number", or when the first setting is 0.
    // ApplyCacheMode ends with the same rule, and the two should stay equal.
    SetSettable(s, OPT_CACHE_MODE_SETTING_2, !(s->adv_setting.CacheMode.Mode != 1 && IsOn(s, OPT_CACHE_MODE_SETTING_1)));
    SetSettable(s, OPT_CENTER_ALIGNMENT, true);
    SetSettable(s, OPT_LONG_PAPER_SCAN, src != KS_MERGE_TWO_SIDES);
    SetActive(s, OPT_MERGE2SIDES_MODE, src == KS_MERGE_TWO_SIDES);
  } else {
    SetSettableRange(s, OPT_CACHE_MODE, OPT_CACHE_MODE_SETTING_2, false);
    SetSettableRange(s, OPT_CENTER_ALIGNMENT, OPT_LONG_PAPER_SCAN, false);
    SetActive(s, OPT_MERGE2SIDES_MODE, false);
  }
  ApplyAutoColorRule(s);
  // The automatic source is not counted here, so it keeps the background colour and book
  // correction options active, just as KS_NORMAL does.
  const bool feeder = src == KS_ADF || src == KS_ADF_REAR || src == KS_ADF_DUPLEX || src == KS_MERGE_TWO_SIDES;
  SetActive(s, OPT_BG_COLOR_SETTING, !feeder);
  SetActive(s, OPT_BOOK_SCAN_CORRECTION, !feeder);
  if (src == KS_NORMAL) {
    SetSettableRange(s, OPT_ADDITIONAL_LENGTH_DETECTION, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, false);
    // The text is reset as well as locked, because OnUltrasonic and the handler below look at the
    // value and would otherwise act on a detector that this source does not offer.
    SetStringValue(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable");
  } else {
    SetSettableRange(s, OPT_ADDITIONAL_LENGTH_DETECTION, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, true);
  }
  OnAdditionalLengthDetectionChange(s);
  if (src == KS_MERGE_TWO_SIDES) {
    s->adv_setting.MergeTwoSides = 1;
    // Merging two sides forces crop and deskew on and locks it. Other sources unlock it but leave
    // the value as it stands, so it is still 1 after leaving the merge source.
    s->val[OPT_AUTO_CROP_DESKEW].w = 1;
    SetSettable(s, OPT_AUTO_CROP_DESKEW, false);
  } else {
    s->adv_setting.MergeTwoSides = 0;
    SetSettable(s, OPT_AUTO_CROP_DESKEW, true);
  }
  OnAutoCropDeskewChange(s);
  SetSettable(s, OPT_FLIP_SIDE_ROTATION, src == KS_ADF_DUPLEX || (src == KS_AUTOMATIC && g_bSupportDuplex));
  // Comes last, once the source and the crop value are settled, and follows the crop handler just
  // as in OnAutoCropDeskew.
  UpdateScanLengthRange(s);
  return SANE_STATUS_GOOD;
}
