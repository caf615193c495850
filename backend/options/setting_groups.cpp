// Background processing, binarization and cache mode: writes that mirror
// the choice into the job settings and rebuild dependent options.
#include <cstring>

#include "change_handlers.h"
#include "device_actions.h"
#include "option_helpers.h"
#include "option_table.h"
#include "sanei/sanei_debug.h"
#include "string_lists.h"

namespace {

// Gives the one setting option a new title, list and buffer size, so that it can serve two
// background modes. The pointers are stored as they are, so title and list must outlive the
// descriptor; the callers pass literals and global lists.
void MakeSettingOption(Kestova_Scanner* s, const char* title, SANE_String_Const* list, BYTE entry) {
  SANE_Option_Descriptor& o = s->opt[OPT_BG_PROCESS_SETTING];
  o.title = title;
  o.desc = title;
  o.constraint.string_list = list;
  o.size = static_cast<SANE_Int>(max_string_size(list));
  const int count = StringListCount(list);
  // Selects the text for the code kept in the job settings, so an earlier choice returns with its
  // mode: code 1 in the first list gives "Moire". A code beyond the list falls back to entry 0.
  SetStringValue(s, OPT_BG_PROCESS_SETTING, list[entry < count ? entry : 0]);
}

// Stores the mode as 0, 1 or 2 and swaps the setting option to the matching list before the
// dependent handler runs. "None" leaves the setting option as it was.
void UpdateBGProcessInfo(Kestova_Scanner* s) {
  auto& bg = s->adv_setting.BackgroundProcess;
  const int mode = StringListIndex(gBGProcessMode_list, s->val[OPT_BG_PROCESS].s);
  if (mode == 0) {
    bg.BGProcess = 0;
  } else if (mode == 1) {
    bg.BGProcess = 1;
    MakeSettingOption(s, "Mode", gBGProcessModeSettingType1_list, bg.Mode);
  } else {
    bg.BGProcess = 2;
    MakeSettingOption(s, "Fill Color", gBGProcessModeSettingType2_list, bg.FillColor);
  }
  OnBGProcessChange(s);
}

// The binarization choices: code, range of option 107, its title and value.
// Halftones 5 to 8 share the code that settings and requests carry; the
// entry of the device's halftone list keeps each one's own pattern.
struct BinarizationRow {
  const char* name;
  int code;  // -1 leaves BW.Binarization unchanged
  int halftone_entry;
  SANE_Range range;
  const char* title;
  SANE_Word value;
};
// Choosing a method loads its whole row. "Halftone 7", for example, sets code 6 with pattern entry
// 6, the range 0 to 255 and the value 128. The names must equal the texts of the binarization
// list.
const BinarizationRow kBinarizationRows[] = {
    {"Dynamic Threshold", 0, 0, {1, 30, 1}, "Sensitivity", 20},
    {"Fixed Processing", 1, 0, {0, 255, 1}, "Threshold", 128},
    {"Halftone 1", 2, 0, {0, 255, 1}, "Threshold", 128},
    {"Halftone 2", 3, 1, {0, 255, 1}, "Threshold", 128},
    {"Halftone 3", 4, 2, {0, 255, 1}, "Threshold", 128},
    {"Halftone 4", 5, 3, {0, 255, 1}, "Threshold", 128},
    {"Halftone 5", 6, 4, {0, 255, 1}, "Threshold", 128},
    {"Halftone 6", 6, 5, {0, 255, 1}, "Threshold", 128},
    {"Halftone 7", 6, 6, {0, 255, 1}, "Threshold", 128},
    {"Halftone 8", 6, 7, {0, 255, 1}, "Threshold", 128},
    {"Diffusion", 7, 0, {0, 255, 1}, "Threshold", 128},
};
// Used when the text matches no row: range, title and value still go to the threshold form, while
// the code and the pattern entry stay unchanged.
const BinarizationRow kOtherBinarization = {"", -1, 0, {0, 255, 1}, "Threshold", 128};

void UpdateBinarizationInfo(Kestova_Scanner* s) {
  const BinarizationRow* row = &kOtherBinarization;
  for (const BinarizationRow& r : kBinarizationRows)
    if (StringValueIs(s, OPT_BINARIZATION, r.name)) row = &r;
  s->hw->binarization_sensitivity_threshold_range = row->range;
  s->opt[OPT_BINARIZATION_VALUE].title = row->title;
  s->opt[OPT_BINARIZATION_VALUE].desc = row->title;
  s->val[OPT_BINARIZATION_VALUE].w = row->value;
  auto& bw = s->adv_setting.BW;
  if (row->code >= 0) {
    bw.Binarization = static_cast<BYTE>(row->code);
    bw.HalftoneEntry = static_cast<BYTE>(row->halftone_entry);
  }
  // Mirrors the value just written to the option. The numbers 20 and 128 repeat the value column
  // of the table, so a new default has to be entered in both places.
  if (row->code == 0) bw.Sensitivity = 20;
  else bw.Threshold = 128;
  bw.Brightness = 0;
}

struct CacheModeRow {
  const char* name;
  const char* title111;  // null keeps the title
  const char* title112;
  SANE_Range range;  // max 0: the available memory
  SANE_Word value111, value112;
  BYTE mode;
  bool active111, settable112;
};
// In "None" and "Memory Size" the first setting starts at 1, which locks the second. "Page Number"
// hides the first setting and opens the second with the value 3.
const CacheModeRow kCacheModes[] = {
    {"None", "Infinite", "Image Count", {1, 100, 1}, 1, 1, 0, true, false},
    {"Page Number", nullptr, "Page Number", {1, 25, 1}, 0, 3, 1, false, true},
    {"Memory Size", "Default", "Memory Size", {1, 0, 1}, 1, 1, 2, true, false},
};

void SetTitle(SANE_Option_Descriptor& o, const char* title) {
  o.title = title;
  o.desc = title;
}

// Applies the row of the chosen mode and returns, resetting both settings to its defaults. If no
// row matches, the stored mode is kept and only the access to the two settings is worked out
// again.
void ApplyCacheMode(Kestova_Scanner* s) {
  for (const CacheModeRow& r : kCacheModes) {
    if (!StringValueIs(s, OPT_CACHE_MODE, r.name)) continue;
    if (r.title111) SetTitle(s->opt[OPT_CACHE_MODE_SETTING_1], r.title111);
    SetTitle(s->opt[OPT_CACHE_MODE_SETTING_2], r.title112);
    s->hw->cache_mode_setting_2_range = r.range;
    // The upper end for "Memory Size" is asked for at each selection, as it depends on the memory
    // free at that moment.
    if (r.range.max == 0) s->hw->cache_mode_setting_2_range.max = AvailableMemoryMiB();
    s->val[OPT_CACHE_MODE_SETTING_1].w = r.value111;
    s->val[OPT_CACHE_MODE_SETTING_2].w = r.value112;
    s->adv_setting.CacheMode.Mode = r.mode;
    SetActive(s, OPT_CACHE_MODE_SETTING_1, r.active111);
    SetSettable(s, OPT_CACHE_MODE_SETTING_2, r.settable112);
    return;
  }
  const bool page_number = s->adv_setting.CacheMode.Mode == 1;
  SetActive(s, OPT_CACHE_MODE_SETTING_1, !page_number);
  SetSettable(s, OPT_CACHE_MODE_SETTING_2, page_number || s->val[OPT_CACHE_MODE_SETTING_1].w == 0);
}

}  // namespace

KsStatus OnBackgroundProcessing(Kestova_Scanner* s, int option, SANE_Int*) {
  auto& bg = s->adv_setting.BackgroundProcess;
  // Read up front for the numeric cases only. The mode and setting options hold texts, and their
  // cases do not use it.
  const SANE_Word v = s->val[option].w;
  switch (option) {
    case OPT_BG_PROCESS: UpdateBGProcessInfo(s); break;
    case OPT_BG_PROCESS_SENSITIVITY: bg.Sensitivity = static_cast<BYTE>(v); break;
    case OPT_BG_PROCESS_FILLCOLOR_GRAY: bg.FillColor_Gray = static_cast<BYTE>(v); break;
    case OPT_BG_PROCESS_FILLCOLOR_R: bg.FillColor_R = static_cast<BYTE>(v); break;
    case OPT_BG_PROCESS_FILLCOLOR_G: bg.FillColor_G = static_cast<BYTE>(v); break;
    case OPT_BG_PROCESS_FILLCOLOR_B: bg.FillColor_B = static_cast<BYTE>(v); break;
    case OPT_BG_PROCESS_SETTING:
      OnBGProcessChange(s);
      // The codes equal the list positions, which MakeSettingOption relies on to restore a choice.
      // "Auto" is therefore 0 in the first list but 1 in the second, where "Custom" comes first.
      if (bg.BGProcess == 1) bg.Mode = StringValueIs(s, OPT_BG_PROCESS_SETTING, "Auto") ? 0 : 1;
      if (bg.BGProcess == 2) bg.FillColor = StringValueIs(s, OPT_BG_PROCESS_SETTING, "Custom") ? 0 : 1;
      break;
    default: break;
  }
  return SANE_STATUS_GOOD;
}

KsStatus OnBinarizationSetting(Kestova_Scanner* s, int option, SANE_Int*) {
  auto& bw = s->adv_setting.BW;
  if (option == OPT_BINARIZATION) {
    OnBinarizationChange(s);
    UpdateBinarizationInfo(s);
  } else if (option == OPT_BINARIZATION_VALUE) {
    const BYTE v = static_cast<BYTE>(s->val[OPT_BINARIZATION_VALUE].w);
    // One option carries two quantities: sensitivity for code 0 and threshold for code 1. For
    // halftones and diffusion the value is not copied.
    if (bw.Binarization == 0) bw.Sensitivity = v;
    else if (bw.Binarization == 1) bw.Threshold = v;
  } else {
    // The option is a SANE fixed-point number with 16 fraction bits, so the division leaves the
    // whole part and drops the fraction toward zero: 98304, which is 1.5, becomes 1.
    bw.Brightness = static_cast<int16_t>(s->val[OPT_BINARIZATION_BRIGHTNESS].w / 65536);
  }
  return SANE_STATUS_GOOD;
}

KsStatus OnCacheModeSetting(Kestova_Scanner* s, int option, SANE_Int* info) {
  if (option == OPT_CACHE_MODE) {
    ApplyCacheMode(s);
    *info |= SANE_INFO_RELOAD_OPTIONS;
  } else {
    // A first setting of 0 opens the second one for a number of the user's own; any other value
    // locks it.
    SetSettable(s, OPT_CACHE_MODE_SETTING_2, s->val[OPT_CACHE_MODE_SETTING_1].w == 0);
  }
  return SANE_STATUS_GOOD;
}
