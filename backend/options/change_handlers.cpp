/*
 * Recomputes what the user can set and see after an option changes: each handler reads the current
 * values, the colour mode and the source, then updates settable and active states, ranges and some
 * fields of adv_setting. c_mode and source_mode must therefore be up to date before a handler
 * runs. OnColorModeChange reaches furthest, as it calls the dropout, form-line, binarization and
 * background handlers in turn. The crop handler leads to the length-detection handler, which in
 * turn can lead to OnScanSizeChange. Lengths come from one of two ability records, chosen by
 * g_bNewKsApi.
 */
#include "change_handlers.h"

#include <cmath>
#include <cstring>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "long_paper_crop.h"
#include "option_helpers.h"
#include "sanei/sanei_debug.h"
#include "string_lists.h"

// While this is zero, OnColorModeChange keeps the current multi-stream choice instead of putting
// it back to "No Multi-Stream".
int g_bUpdateMultistreamInfo = 1;

namespace {

bool IsOn(const Kestova_Scanner* s, int option) { return s->val[option].w != 0; }

// Millimetres to SANE_Fixed, truncated; sizes from the device are kept
// within what a SANE_Fixed can hold.
SANE_Fixed MmToFixed(double mm) {
  // The limit must come before the cast, since converting a double outside the integer's range is
  // undefined. Within it, 215.9 mm becomes 14149222, the fraction .4 being dropped.
  if (mm > 32767.0) mm = 32767.0;
  if (mm < -32767.0) mm = -32767.0;
  return static_cast<SANE_Fixed>(mm * 65536.0);
}

// The maximum of a scan-area range: the device's length on the range's
// step, rounded up, so that a whole-length area keeps its every dot (the
// corners are taken to 0.001 mm and dots are truncated).
SANE_Fixed AreaMaximum(double mm) { return StepAway(MmToFixed(mm), kMmStep); }

// A corner value in mm rounded to 0.001 mm, halves away from zero.
double CornerMm(SANE_Fixed v) { return std::round(SANE_UNFIX(v) * 1000.0) / 1000.0; }

void ResetColorDropoutOptions(Kestova_Scanner* s) {
  SetStringValue(s, OPT_COLORDROPOUT, gColorDropout_list[0]);
  s->val[OPT_ADV_COLORDROPOUT].w = 0;
  SetStringValue(s, OPT_ADV_COLORDROPOUT_MODE, gAdvColorDropoutMode_list[0]);
  s->val[OPT_ADV_COLORDROPOUT_THRESHOLD].w = 10;
  s->val[OPT_COLORDROPOUT_CUSTOM_R].w = 128;
  s->val[OPT_COLORDROPOUT_CUSTOM_G].w = 128;
  s->val[OPT_COLORDROPOUT_CUSTOM_B].w = 128;
  // Only the first and last option are named, so the dropout options must stay adjacent in the
  // option numbering.
  SetSettableRange(s, OPT_COLORDROPOUT, OPT_COLORDROPOUT_CUSTOM_B, false);
}

// In any mode other than colour, grey or black and white, such as automatic detection, nothing is
// changed here.
void UpdateMultistreamInfo(Kestova_Scanner* s) {
  SANE_Option_Descriptor& o = s->opt[OPT_MULTISTREAM_LIST];
  if (s->c_mode == KS_TRUECOLOR || s->c_mode == KS_GRAYSCALE) {
    SANE_String_Const* list = s->c_mode == KS_TRUECOLOR ? gColorMultistream_list : gGrayMultistream_list;
    o.constraint.string_list = list;
    // The two lists can have different longest strings, and a SANE string option's size must cover
    // the longest value including its terminator.
    o.size = static_cast<SANE_Int>(max_string_size(list));
    SetStringValue(s, OPT_MULTISTREAM_LIST, "No Multi-Stream");
    SetSettable(s, OPT_MULTISTREAM_LIST, true);
    s->adv_setting.MultistreamColorType = s->c_mode == KS_TRUECOLOR ? 0 : 1;
    s->adv_setting.MultistreamListMode = 0;
  } else if (s->c_mode == KS_THRESHOLDED) {
    // Black and white has no further streams: the option is out of play and
    // a choice made in another mode must not add pages here.
    SetStringValue(s, OPT_MULTISTREAM_LIST, "No Multi-Stream");
    SetSettable(s, OPT_MULTISTREAM_LIST, false);
    s->adv_setting.MultistreamListMode = 0;
  }
}

// Step 4 of the colour-dropout handler: grey and black-and-white options
// settable again once no advanced dropout produces the output.
void EnableOutputOptions(Kestova_Scanner* s, bool gray, bool bw) {
  if (gray) SetSettableRange(s, OPT_GRAY_TYPE, OPT_GRAY_THRESHOLD, true);
  if (bw) {
    SetSettable(s, OPT_BINARIZATION, true);
    const bool dynamic = StringValueIs(s, OPT_BINARIZATION, "Dynamic Threshold");
    // Dynamic threshold leaves only the value settable, fixed processing both the value and the
    // brightness, and any other choice only the brightness.
    SetSettable(s, OPT_BINARIZATION_VALUE, dynamic || StringValueIs(s, OPT_BINARIZATION, "Fixed Processing"));
    SetSettable(s, OPT_BINARIZATION_BRIGHTNESS, !dynamic);
  }
}

// A length of 2550 at 300 units per inch gives 2550 x 25.4 / 300 = 215.9 mm.
double LengthToMm(DWORD value, double units_per_inch) { return value * 25.4 / units_per_inch; }

// The newer record's base resolution can be 0, which is why the callers test the result before
// dividing by it.
double AbilityUnitsPerInch(const Kestova_Scanner* s) { return g_bNewKsApi ? s->newAbility.BaseRes : 300.0; }

}  // namespace

SANE_Fixed SourceMaxWidth(Kestova_Scanner* s, int source) {
  const double u = AbilityUnitsPerInch(s);
  const DWORD fb = g_bNewKsApi ? s->newAbility.FlatbedMaxWidth : s->ability_ex.FlatbedMaxWidth;
  const DWORD adf = g_bNewKsApi ? s->newAbility.ADFMaxWidth : s->ability_ex.ADFMaxWidth;
  // The flatbed source uses the flatbed limit, the automatic source the larger of the two, since
  // either may be used, and every other source the feeder limit.
  const DWORD w = source == KS_NORMAL ? fb : source == KS_AUTOMATIC ? (fb > adf ? fb : adf) : adf;
  return u > 0 ? AreaMaximum(LengthToMm(w, u)) : 0;
}

// Chooses between flatbed and feeder as SourceMaxWidth does. UpdateScanLengthRange relies on it to
// restore the normal range after long paper.
SANE_Fixed SourceMaxLength(Kestova_Scanner* s, int source) {
  const double u = AbilityUnitsPerInch(s);
  const DWORD fb = g_bNewKsApi ? s->newAbility.FlatbedMaxLength : s->ability_ex.FlatbedMaxLength;
  const DWORD adf = g_bNewKsApi ? s->newAbility.ADFMaxLength : s->ability_ex.ADFMaxLength;
  const DWORD l = source == KS_NORMAL ? fb : source == KS_AUTOMATIC ? (fb > adf ? fb : adf) : adf;
  return u > 0 ? AreaMaximum(LengthToMm(l, u)) : 0;
}

void ApplyAutoColorRule(Kestova_Scanner* s) {
  // Everything is switched off first, so the early return below, or a source not listed in the
  // switch, leaves detection disabled on both sides.
  SetSettableRange(s, OPT_AUTO_COLOR_FRONT_NONCOLOR_MODE, OPT_AUTO_COLOR_BACK_MODE, false);
  s->adv_setting.FrontAutoColorDetection = 0;
  s->adv_setting.BackAutoColorDetection = 0;
  // Either of the two bits in 0xC0 is enough to keep automatic colour detection off.
  if (s->c_mode != KS_AUTO_DETECTION || (s->adv_setting.Multistream & 0xC0)) return;
  bool front = false, back = false;
  switch (s->source_mode) {
    case KS_NORMAL:
    case KS_ADF:
    case KS_MERGE_TWO_SIDES: front = true; break;
    case KS_ADF_REAR: back = true; break;
    case KS_ADF_DUPLEX: front = back = true; break;
    case KS_AUTOMATIC:
      front = true;
      // With the automatic source, the back takes part only while the first entry of the
      // source-setting list is chosen.
      back = StringValueIs(s, OPT_AUTO_SCAN_SOURCE_SETTING, gAutoScanSourceSetting_list[0]);
      break;
    default: break;
  }
  if (front) {
    SetSettableRange(s, OPT_AUTO_COLOR_FRONT_NONCOLOR_MODE, OPT_AUTO_COLOR_FRONT_MODE, true);
    s->adv_setting.FrontAutoColorDetection = 1;
  }
  if (back) {
    SetSettableRange(s, OPT_AUTO_COLOR_BACK_NONCOLOR_MODE, OPT_AUTO_COLOR_BACK_MODE, true);
    s->adv_setting.BackAutoColorDetection = 1;
  }
}

void OnColorModeChange(Kestova_Scanner* s) {
  const bool color = color_mode_has_color(s);
  const bool gray = color_mode_has_gray(s, s->c_mode);
  const bool bw = color_mode_has_bw(s, s->c_mode);
  SetActiveRange(s, OPT_GAMMA_VECTOR_R, OPT_GAMMA_VECTOR_B, color);
  SetActive(s, OPT_GAMMA_VECTOR, color || gray);
  SetSettableRange(s, OPT_BRIGHTNESS, OPT_CONTRAST, color || gray);
  if (g_bUpdateMultistreamInfo) UpdateMultistreamInfo(s);
  // The reset has to precede OnColorDropoutChange, which derives its states from the values
  // written here.
  if (gray || bw) SetSettable(s, OPT_COLORDROPOUT, true);
  else ResetColorDropoutOptions(s);
  OnColorDropoutChange(s);

  SetSettable(s, OPT_DESPECKLE, bw);
  // The stored despeckle value is kept when the mode has no black and white; only the dependent
  // fields are closed, and they come back with the mode.
  const bool despeckle = bw && IsOn(s, OPT_DESPECKLE);
  SetSettableRange(s, OPT_DESPECKLE_RATIO, OPT_DESPECKLE_DOTS, despeckle);
  SetActiveRange(s, OPT_DESPECKLE_RATIO, OPT_DESPECKLE_DOTS, despeckle);

  if (bw) {
    SetSettable(s, OPT_FORM_LINE_REMOVAL, true);
    OnFormLineRemovalChange(s);
  } else {
    SetSettable(s, OPT_FORM_LINE_REMOVAL, false);
    SetSettable(s, OPT_FORM_LINE_REMOVAL_LENGTH, false);
    SetActive(s, OPT_FORM_LINE_REMOVAL_LENGTH, false);
  }

  // This runs after OnColorDropoutChange because "Custom" and "Auto" force the advanced dropout on
  // there, and that decides whether grey options stay available.
  if (!gray || IsOn(s, OPT_ADV_COLORDROPOUT)) {
    SetSettableRange(s, OPT_GRAY_TYPE, OPT_GRAY_THRESHOLD, false);
  } else {
    SetSettable(s, OPT_GRAY_TYPE, true);
    // Narrows what the dropout handler opened: it made the whole grey range settable, but the
    // threshold is settable only with GrayQuality 0.
    SetSettable(s, OPT_GRAY_THRESHOLD, s->adv_setting.Gray.GrayQuality == 0);
  }
  OnBinarizationChange(s);
  OnBGProcessChange(s);
  SetSettable(s, OPT_COLOR_MATCH, color);
  // Settable in colour and grey only: read-only while the colour is
  // detected, inactive in black and white.
  SetSettable(s, OPT_MULTISTREAM_LIST, s->c_mode != KS_AUTO_DETECTION && s->c_mode != KS_THRESHOLDED);
  SetActive(s, OPT_MULTISTREAM_LIST, s->c_mode != KS_THRESHOLDED);
  ApplyAutoColorRule(s);
}

// Maps the dropout choice to the fields it needs, then opens or closes the grey and
// black-and-white options, depending on whether the advanced dropout is on.
void OnColorDropoutChange(Kestova_Scanner* s) {
  const bool gray = color_mode_has_gray(s, s->c_mode);
  const bool bw = color_mode_has_bw(s, s->c_mode);
  if (!gray && !bw) {
    SetSettableRange(s, OPT_ADV_COLORDROPOUT, OPT_COLORDROPOUT_CUSTOM_B, false);
    return;
  }
  // The cases below are positions in gColorDropout_list, so reordering that list changes their
  // meaning.
  const int choice = StringListIndex(gColorDropout_list, s->val[OPT_COLORDROPOUT].s);
  const bool quality_mode = StringValueIs(s, OPT_ADV_COLORDROPOUT_MODE, "Quality");
  switch (choice) {
    case 1:
    case 2:
    case 3: {  // "Red", "Green", "Blue"
      SetSettable(s, OPT_ADV_COLORDROPOUT, true);
      const bool adv = IsOn(s, OPT_ADV_COLORDROPOUT);
      SetSettable(s, OPT_ADV_COLORDROPOUT_MODE, adv);
      // The threshold needs both the advanced dropout and its "Quality" mode.
      SetSettable(s, OPT_ADV_COLORDROPOUT_THRESHOLD, adv && quality_mode);
      SetSettableRange(s, OPT_COLORDROPOUT_CUSTOM_R, OPT_COLORDROPOUT_CUSTOM_B, false);
      break;
    }
    case 4:  // "Custom"
      // A custom colour implies the advanced dropout, so the switch is set and then locked.
      s->val[OPT_ADV_COLORDROPOUT].w = 1;
      SetSettable(s, OPT_ADV_COLORDROPOUT, false);
      SetSettableRange(s, OPT_ADV_COLORDROPOUT_MODE, OPT_ADV_COLORDROPOUT_THRESHOLD, false);
      SetSettableRange(s, OPT_COLORDROPOUT_CUSTOM_R, OPT_COLORDROPOUT_CUSTOM_B, true);
      break;
    case 5:  // "Auto"
      s->val[OPT_ADV_COLORDROPOUT].w = 1;
      SetSettable(s, OPT_ADV_COLORDROPOUT, false);
      SetSettable(s, OPT_ADV_COLORDROPOUT_MODE, true);
      SetSettable(s, OPT_ADV_COLORDROPOUT_THRESHOLD, quality_mode);
      SetSettableRange(s, OPT_COLORDROPOUT_CUSTOM_R, OPT_COLORDROPOUT_CUSTOM_B, false);
      break;
    default:  // "No color dropout"
      SetSettable(s, OPT_ADV_COLORDROPOUT, true);
      SetSettableRange(s, OPT_ADV_COLORDROPOUT_MODE, OPT_COLORDROPOUT_CUSTOM_B, false);
      break;
  }
  // Tested after the switch because two of its cases set this value themselves.
  if (IsOn(s, OPT_ADV_COLORDROPOUT)) {
    if (gray) SetSettableRange(s, OPT_GRAY_TYPE, OPT_GRAY_THRESHOLD, false);
    if (bw) SetSettableRange(s, OPT_BINARIZATION, OPT_BINARIZATION_BRIGHTNESS, false);
  } else {
    EnableOutputOptions(s, gray, bw);
  }
}

// Grey is passed as false, so the grey options keep the state that the other handlers gave them.
void OnBinarizationChange(Kestova_Scanner* s) {
  if (color_mode_has_bw(s, s->c_mode) && !IsOn(s, OPT_ADV_COLORDROPOUT))
    EnableOutputOptions(s, false, true);
  else
    SetSettableRange(s, OPT_BINARIZATION, OPT_BINARIZATION_BRIGHTNESS, false);
}

void OnBGProcessChange(Kestova_Scanner* s) {
  if (!color_mode_has_color(s) && !color_mode_has_gray(s, s->c_mode)) {
    SetSettable(s, OPT_BG_PROCESS, false);
    SetActiveRange(s, OPT_BG_PROCESS_SENSITIVITY, OPT_BG_PROCESS_FILLCOLOR_B, false);
    return;
  }
  SetSettable(s, OPT_BG_PROCESS, true);
  const int mode = StringListIndex(gBGProcessMode_list, s->val[OPT_BG_PROCESS].s);
  if (mode == 1) {  // "Smooth"
    SetActiveRange(s, OPT_BG_PROCESS_SENSITIVITY, OPT_BG_PROCESS_SETTING, true);
    SetActiveRange(s, OPT_BG_PROCESS_FILLCOLOR_GRAY, OPT_BG_PROCESS_FILLCOLOR_B, false);
  } else if (mode == 2) {  // "Removal"
    SetActiveRange(s, OPT_BG_PROCESS_SENSITIVITY, OPT_BG_PROCESS_SETTING, true);
    // The fill colours are shown only for "Removal" with the first entry of its setting list;
    // "Smooth" never shows them.
    const bool custom = StringValueIs(s, OPT_BG_PROCESS_SETTING, gBGProcessModeSettingType2_list[0]);
    SetActiveRange(s, OPT_BG_PROCESS_FILLCOLOR_GRAY, OPT_BG_PROCESS_FILLCOLOR_B, custom);
  } else {  // "None"
    SetActiveRange(s, OPT_BG_PROCESS_SENSITIVITY, OPT_BG_PROCESS_FILLCOLOR_B, false);
  }
}

// Looks at the switch alone; OnColorModeChange is where the need for black and white is applied.
void OnDespeckleModeChange(Kestova_Scanner* s) {
  const bool on = IsOn(s, OPT_DESPECKLE);
  SetSettableRange(s, OPT_DESPECKLE_RATIO, OPT_DESPECKLE_DOTS, on);
  SetActiveRange(s, OPT_DESPECKLE_RATIO, OPT_DESPECKLE_DOTS, on);
}

void OnFormLineRemovalChange(Kestova_Scanner* s) {
  const bool on = StringValueIs(s, OPT_FORM_LINE_REMOVAL, "Horizontal") ||
                  StringValueIs(s, OPT_FORM_LINE_REMOVAL, "Vertical");
  SetSettable(s, OPT_FORM_LINE_REMOVAL_LENGTH, on);
  SetActive(s, OPT_FORM_LINE_REMOVAL_LENGTH, on);
}

void OnStopScanAfterMultifeedChange(Kestova_Scanner* s) {
  if (IsOn(s, OPT_STOP_SCANNING_AFTER_MULTIFEED)) {
    SetSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, true);
    // The status field is shown only when the mode is something other than "Stop".
    SetActive(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS,
              !StringValueIs(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, "Stop"));
  } else {
    SetSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, false);
    SetStringValue(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, "Stop");
    SetActive(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS, false);
  }
}

void OnAdditionalLengthDetectionChange(Kestova_Scanner* s) {
  if (!StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable")) {
    SetActive(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, true);
    // The field's upper limit depends on the scan area, so it is recalculated when the field
    // appears.
    OnScanSizeChange(s);
  } else {
    SetActive(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, false);
  }
  // Stopping after a multifeed needs at least one of the two detectors enabled; without one the
  // switch is cleared as well as locked.
  if (!StringValueIs(s, OPT_ULTRASONIC, "Enable") && !StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable")) {
    s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w = 0;
    SetSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED, false);
  } else {
    SetSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED, true);
  }
  // Comes last because it reads the switch that may just have been cleared.
  OnStopScanAfterMultifeedChange(s);
}

void OnAutoCropDeskewChange(Kestova_Scanner* s) {
  const bool flatbed_like = s->source_mode == KS_NORMAL || s->source_mode == KS_AUTOMATIC;
  if (IsOn(s, OPT_AUTO_CROP_DESKEW)) {
    SetActiveRange(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP, OPT_BG_SETTING, true);
    SetSettableRange(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP, OPT_BAD_PIXEL_REMOVAL, true);
    SetSettable(s, OPT_BG_SETTING, true);
    if (flatbed_like) {
      SetSettable(s, OPT_FLATBED_MULTICROP, true);
    } else {
      // The stored value is cleared too, so that a choice made for the flatbed does not stay on
      // with a feeder source.
      s->val[OPT_FLATBED_MULTICROP].w = 0;
      SetSettable(s, OPT_FLATBED_MULTICROP, false);
    }
    SetSettable(s, OPT_CENTER_ALIGNMENT, false);
    SetSettableRange(s, OPT_ADDITIONAL_LENGTH_DETECTION, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, false);
    // The value is written before the handler is called, since the handler reads it to hide the
    // length field and re-evaluate the multifeed stop.
    SetStringValue(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable");
    OnAdditionalLengthDetectionChange(s);
    SetSettable(s, OPT_BG_COLOR_SETTING, false);
  } else {
    SetSettableRange(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP, OPT_BG_SETTING, false);
    SetActiveRange(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP, OPT_BG_SETTING, false);
    // For the flatbed source, centre alignment and length detection are left as they are.
    if (s->source_mode != KS_NORMAL) {
      SetSettable(s, OPT_CENTER_ALIGNMENT, true);
      SetSettableRange(s, OPT_ADDITIONAL_LENGTH_DETECTION, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, true);
      OnAdditionalLengthDetectionChange(s);
    }
    SetSettable(s, OPT_BG_COLOR_SETTING, true);
  }
  ApplyLongPaperCropRule(s);
}

void OnScanSizeChange(Kestova_Scanner* s) {
  const double tlx = CornerMm(s->val[OPT_TL_X].w), tly = CornerMm(s->val[OPT_TL_Y].w);
  const double brx = CornerMm(s->val[OPT_BR_X].w), bry = CornerMm(s->val[OPT_BR_Y].w);
  Kestova_Device* dev = s->hw;
  if (!StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable")) {
    const int64_t r = g_bNewKsApi ? s->newAbility.BaseRes : 300;
    // Whole thousandths of a millimetre keep an area as long as the feeder's
    // maximum at exactly that many dots.
    const int64_t height_dots = (std::llround(bry * 1000.0) * r - std::llround(tly * 1000.0) * r) / 25400;
    // A bottom edge at or above the top edge counts as height 0, which also keeps a negative
    // number out of the unsigned value.
    const uint32_t height = height_dots > 0 ? static_cast<uint32_t>(height_dots) : 0;
    // Both lengths are in the same dots: the newer ability record's are in
    // its base resolution, the flat one's at 300 dpi.
    const DWORD adf_len = g_bNewKsApi ? s->newAbility.ADFMaxLength : s->ability_ex.ADFMaxLength;
    // The result is in inches. At 300 dpi a 355.6 mm area is 4200 dots, or 14 inches; a feeder
    // length of 5100 dots is 17 inches, so 3 inches remain.
    double remaining = r > 0 ? adf_len / static_cast<double>(r) - height / static_cast<double>(r) : 0;
    // A scan area longer than the feeder's maximum leaves no extra length.
    if (remaining < 0) remaining = 0;
    if (remaining > 32767.0) remaining = 32767.0;  // the feeder length is device data
    dev->additional_length_detection_range.max =
        StepToward(static_cast<SANE_Word>(remaining * 65536.0), dev->additional_length_detection_range.quant);
    // A value chosen for a shorter area may now exceed the limit and is pulled down to it.
    if (s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w > dev->additional_length_detection_range.max)
      s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w = dev->additional_length_detection_range.max;
    // An area as long as the feeder leaves no length to add: nothing to set.
    if (!IsOn(s, OPT_AUTO_CROP_DESKEW))
      SetSettable(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, dev->additional_length_detection_range.max > 0);
  }
  const double width = std::round(brx - tlx), height = std::round(bry - tly);
  const double shorter = width < height ? width : height;
  // Half the shorter side in whole millimetres, so cleanup from two opposite edges cannot overlap:
  // 210 x 297 gives 105.
  int half = static_cast<int>(shorter / 2);
  // The range's minimum is 1 mm; a tiny area must not give a maximum below it.
  if (half < dev->edge_cleanup_range.min) half = dev->edge_cleanup_range.min;
  dev->edge_cleanup_range.max = half;
}

// Picks the entry equal to q, else the one after the last lower entry, which is the next higher
// resolution only if the table is ascending. With 200, 300 and 600, a q of 400 gives 600, 800
// gives the last entry, 600, and 100 gives the first, 200. An empty table returns index 0 with a
// target of 0, so the index must not be used then.
unsigned LongPageTargetIndex(const LONGPAGELENGTHINDEX* table, unsigned count, int q, int* target_res) {
  unsigned t = 0;
  int R = 0;
  for (unsigned i = 0; i < count; ++i) {
    const int e = table[i].ResDivideTen * 10;
    if (e == q) {
      t = i;
      R = q;
    } else if (e < q) {
      if (i + 1 < count) {
        t = i + 1;
        R = table[i + 1].ResDivideTen * 10;
      } else {
        t = i;
        R = e;
      }
    }
  }
  // Reached when every entry is above q, so no branch of the loop chose one.
  if (R == 0 && count > 0) {
    t = 0;
    R = table[0].ResDivideTen * 10;
  }
  *target_res = R;
  return t;
}

// Returns 0 when the range was left alone, 1 when the long-paper range was set, and the restored
// maximum when long paper has just been left.
SANE_Word UpdateScanLengthRange(Kestova_Scanner* s) {
  Kestova_Device* dev = s->hw;
  // A switch that is on but not selectable counts as off.
  const bool long_paper = IsOn(s, OPT_LONG_PAPER_SCAN) && (s->opt[OPT_LONG_PAPER_SCAN].cap & SANE_CAP_SOFT_SELECT);
  if (long_paper) {
    if (g_bNewKsApi) {
      if (!s->pLongPageIndex || s->nLongPageIndexCount == 0) return 0;
      int R = 0;
      const unsigned t = LongPageTargetIndex(s->pLongPageIndex, s->nLongPageIndexCount, s->val[OPT_RESOLUTION].w, &R);
      const DWORD length = s->pLongPageIndex[t].Length;
      DBG(3, "targetRes = %d, s->pLongPageIndex[targetIndex].Length = %u\n", R, length);
      if (R <= 0) return 0;  // entries of resolution 0 were dropped at open
      // The division is in whole inches: at 200 dpi a length of 43399 gives 216 and is not capped,
      // while 43400 gives 217 and is. The cap itself is 5486.4 mm.
      const bool capped = g_IMAGE_PROCESS_ENABLE_CROP_DESKEW && IsOn(s, OPT_AUTO_CROP_DESKEW) &&
                          length / static_cast<DWORD>(R) > 216;
      double mm = length * 25.4 / R;
      if (mm > 32767.0) mm = 32767.0;  // the largest millimetre value a SANE_Fixed holds
      // 216 inches with crop and deskew
      dev->y_range.max = capped ? StepAway(0x156E6666, kMmStep) : AreaMaximum(mm);
    } else {
      double mm = s->dwLongPageLength * 25.4 / 300.0;
      if (mm > 32767.0) mm = 32767.0;
      dev->y_range.max = AreaMaximum(mm);
    }
    // The bottom edge moves to the new maximum, so entering long-paper mode selects the full
    // length.
    s->val[OPT_BR_Y].w = dev->y_range.max;
    s->bEnableLongPage = 1;
    return 1;
  }
  // The flag records that the long range is in force, so the normal range is restored once; later
  // calls leave the user's bottom edge untouched.
  if (s->bEnableLongPage) {
    dev->y_range.max = SourceMaxLength(s, s->source_mode);
    s->val[OPT_BR_Y].w = dev->y_range.max;
    s->bEnableLongPage = 0;
    return dev->y_range.max;
  }
  return 0;
}
