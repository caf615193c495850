/*
 * Translates option values into the numeric fields of adv_setting that the rest of the job reads.
 * GetAllSetting runs one filler per group of fields; most fillers write defaults first and then
 * override them from the options, so a switched-off feature does not keep the values of an earlier
 * job. List options are turned into entry numbers, and an entry outside the handled range leaves
 * the default or the earlier value. SetCacheCounts is a separate step that relies on
 * CacheMode.Mode being set already.
 */
#include "job_settings.h"

#include <cmath>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "option_reading.h"
#include "options/option_helpers.h"
#include "options/string_lists.h"
#include "sanei/sanei_debug.h"

namespace {

// Entries 1 to kDropoutBlue are the single colours and share one branch in FillDropout, so only
// the last of them needs a name.
enum { kDropoutNone = 0, kDropoutBlue = 3, kDropoutCustom = 4, kDropoutAuto = 5 };
constexpr int kAdvDropQuality = 1;

// Fills one dropout block (grey or black-and-white output) when `applies`.
template <class Block>
void FillDropout(const Kestova_Scanner* s, Block& b, bool applies) {
  // The defaults are written before `applies` is tested, so a block whose output is not made still
  // holds defined values: no dropout, threshold 10 and 128 for each channel.
  b.ColorDropOut = 0;
  b.AdvanceDrop = 0;
  b.AdvanceDropMode = 0;
  b.FilterThreshold = 10;
  b.RedDropValue = b.GreenDropValue = b.BlueDropValue = 128;
  if (!applies) return;
  // Without the advanced feature only ColorDropOut can change below; the threshold and channel
  // values stay at their defaults.
  const bool adv = g_IMAGE_PROCESS_ENABLE_ADV_COLORDROPOUT_2 != 0;
  const bool quality = ListEntry(s, OPT_ADV_COLORDROPOUT_MODE, gAdvColorDropoutMode_list) == kAdvDropQuality;
  const int entry = ListEntry(s, OPT_COLORDROPOUT, gColorDropout_list);
  if (entry == kDropoutNone) {
    // Advanced dropout can be on with no colour chosen, so ColorDropOut 0 alone does not mean that
    // the block is idle.
    if (adv && s->val[OPT_ADV_COLORDROPOUT].w == 1) b.AdvanceDrop = 1;
  } else if (entry >= 1 && entry <= kDropoutBlue) {
    // The list entry is itself the stored code: entry 3 gives ColorDropOut 3.
    b.ColorDropOut = static_cast<BYTE>(entry);
    if (adv) {
      if (s->val[OPT_ADV_COLORDROPOUT].w == 1) b.AdvanceDrop = 1;
      if (quality) {
        b.AdvanceDropMode = 1;
        b.FilterThreshold = static_cast<BYTE>(s->val[OPT_ADV_COLORDROPOUT_THRESHOLD].w);
      }
    }
  } else if (entry == kDropoutCustom) {
    b.ColorDropOut = kDropoutCustom;
    if (adv) {
      // A custom colour turns AdvanceDrop on without asking OPT_ADV_COLORDROPOUT, and it is the
      // one branch that replaces the 128s. The threshold stays 10 here.
      b.AdvanceDrop = 1;
      b.RedDropValue = static_cast<BYTE>(s->val[OPT_COLORDROPOUT_CUSTOM_R].w);
      b.GreenDropValue = static_cast<BYTE>(s->val[OPT_COLORDROPOUT_CUSTOM_G].w);
      b.BlueDropValue = static_cast<BYTE>(s->val[OPT_COLORDROPOUT_CUSTOM_B].w);
    }
  } else if (entry == kDropoutAuto) {
    b.ColorDropOut = kDropoutAuto;
    if (adv) {
      // As with a custom colour, the entry itself turns AdvanceDrop on; the quality mode then adds
      // the user's threshold.
      b.AdvanceDrop = 1;
      if (quality) {
        b.AdvanceDropMode = 1;
        b.FilterThreshold = static_cast<BYTE>(s->val[OPT_ADV_COLORDROPOUT_THRESHOLD].w);
      }
    }
  }
}

template <class Block>
void TraceDropout(const char* name, const Block& b) {
  DBG(3, "s->adv_setting.%s.ColorDropOut = %d\n", name, b.ColorDropOut);
  DBG(3, "s->adv_setting.%s.AdvanceDrop = %d\n", name, b.AdvanceDrop);
  DBG(3, "s->adv_setting.%s.AdvanceDropMode = %d\n", name, b.AdvanceDropMode);
  DBG(3, "s->adv_setting.%s.FilterThreshold = %d\n", name, b.FilterThreshold);
  DBG(3, "s->adv_setting.%s.RedDropValue = %d\n", name, b.RedDropValue);
  DBG(3, "s->adv_setting.%s.GreenDropValue = %d\n", name, b.GreenDropValue);
  DBG(3, "s->adv_setting.%s.BlueDropValue = %d\n", name, b.BlueDropValue);
}

void FillFlipSide(Kestova_Scanner* s) {
  const int entry = ListEntry(s, OPT_FLIP_SIDE_ROTATION, gFlipSideRotationMode_list);
  // There is no default here: an entry other than 0 or 1 leaves FlipSide as it was.
  if (entry == 0 || entry == 1) s->adv_setting.FlipSide = static_cast<BYTE>(entry);
  DBG(3, "s->adv_setting.FlipSide = %d\n", s->adv_setting.FlipSide);
}

void FillEdges(Kestova_Scanner* s) {
  Kestova_AdvancedSetting& a = s->adv_setting;
  a.EdgeCleanup = 0;
  a.EdgeFillColor = 255;
  a.EdgeFillRange = 0.0;
  a.EdgeExtend = 0;
  if (IsOn(s, OPT_EDGE_CLEANUP)) {
    a.EdgeCleanup = 1;
    // The fill is 255 unless entry 1 is chosen, which makes it 0. Colour, range and extension are
    // read only while edge cleanup is on.
    if (ListEntry(s, OPT_EDGE_CLEANUP_COLOR, gEdgeCleanupColorMode_list) == 1) a.EdgeFillColor = 0;
    a.EdgeFillRange = static_cast<double>(s->val[OPT_EDGE_CLEANUP_RANGE].w);
    if (IsOn(s, OPT_EDGE_EXTEND)) a.EdgeExtend = 1;
  }
  DBG(3, "s->adv_setting.EdgeCleanup = %d\n", a.EdgeCleanup);
  DBG(3, "s->adv_setting.EdgeFillColor = %d\n", a.EdgeFillColor);
  DBG(3, "s->adv_setting.EdgeFillRange = %f\n", a.EdgeFillRange);
  DBG(3, "s->adv_setting.EdgeExtend = %d\n", a.EdgeExtend);
}

constexpr WORD kShowSelectionsLcdBit = 0x8000;

void FillMultifeedStop(Kestova_Scanner* s) {
  Kestova_AdvancedSetting& a = s->adv_setting;
  // An option that is inactive or not settable may still hold an old value, so both multi-feed
  // options must pass ActiveAndSettable before their values count.
  a.StopScanMultifeed =
      ActiveAndSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED) && IsOn(s, OPT_STOP_SCANNING_AFTER_MULTIFEED) ? 1 : 0;
  a.StopScanMultifeedMode =
      ActiveAndSettable(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE) &&
              ListEntry(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_MODE, gStopScanAfterMultifeedMode_list) == 1
          ? 1
          : 0;
  // Needs StopScanMultifeedMode from just above, so the order matters. The ability bit is looked
  // at only with the new API.
  a.ShowSelectionsLCD =
      g_bNewKsApi && (s->newAbility.ShowSelectionsLCD & kShowSelectionsLcdBit) && a.StopScanMultifeedMode == 1 ? 1 : 0;
  DBG(3, "s->adv_setting.StopScanMultifeed = %d\n", a.StopScanMultifeed);
  DBG(3, "s->adv_setting.StopScanMultifeedMode = %d\n", a.StopScanMultifeedMode);
  DBG(3, "s->adv_setting.ShowSelectionsLCD = %d\n", a.ShowSelectionsLCD);
}

void FillBlankPage(Kestova_Scanner* s) {
  Kestova_AdvancedSetting& a = s->adv_setting;
  a.BlankPageRemoval = 0;
  a.BlankPageThreshold = 50;
  a.BlankPageRemovalMode = 0;
  a.BlankPageImageSize = 3072;
  if (IsOn(s, OPT_BLANKPAGE_REMOVAL)) {
    a.BlankPageRemoval = 1;
    const int entry = ListEntry(s, OPT_BLANKPAGE_REMOVAL_MODE, gBlankPageRemovalMode_list);
    // The two modes exclude each other: entry 0 takes the user's threshold and keeps the size at
    // 3072, entry 1 takes the size and keeps the threshold at 50.
    if (entry == 0) {
      a.BlankPageThreshold = static_cast<BYTE>(s->val[OPT_BLANKPAGE_THRESHOLD].w);
    } else if (entry == 1) {
      a.BlankPageRemovalMode = 1;
      a.BlankPageImageSize = BlankPageImageBytes(s->val[OPT_BLANKPAGE_IMAGE_SIZE].w);
    }
  }
  DBG(3, "s->adv_setting.BlankPageRemoval = %d\n", a.BlankPageRemoval);
  DBG(3, "s->adv_setting.BlankPageThreshold = %d\n", a.BlankPageThreshold);
  DBG(3, "s->adv_setting.BlankPageRemovalMode = %d\n", a.BlankPageRemovalMode);
  DBG(3, "s->adv_setting.BlankPageImageSize = %u\n", a.BlankPageImageSize);
}

void FillBackgroundAndUltrasonic(Kestova_Scanner* s) {
  Kestova_AdvancedSetting& a = s->adv_setting;
  const int bg = ListEntry(s, OPT_BG_SETTING, gBgSetting_list);
  // An entry outside 0 to 2 leaves BgSetting unchanged, while the sensitivity below starts again
  // from 0 for every job.
  if (bg >= 0 && bg <= 2) a.BgSetting = static_cast<BYTE>(bg);
  a.UltrasonicSensitivity = 0;
  if (ActiveAndSettable(s, OPT_ULTRASONIC_SENSITIVITY)) {
    const int entry = ListEntry(s, OPT_ULTRASONIC_SENSITIVITY, gUltrasonicSensitivity_list);
    if (entry >= 1 && entry <= 3) a.UltrasonicSensitivity = static_cast<BYTE>(entry);
  }
  DBG(3, "s->adv_setting.BgSetting = %d\n", a.BgSetting);
  DBG(3, "s->adv_setting.UltrasonicSensitivity = %d\n", a.UltrasonicSensitivity);
}

}  // namespace

// For example, 2.96 becomes 29.6, rounds to 30 and gives 3.0 and so 3072 bytes. The last cast cuts
// off the fraction: 3.14 gives 3.1, then 3174.4, stored as 3174.
DWORD BlankPageImageBytes(SANE_Word kilobytes_fixed) {
  const double kb = std::round(SANE_UNFIX(kilobytes_fixed) * 10.0) / 10.0;
  return static_cast<DWORD>(kb * 1024.0);
}

// The dropout blocks depend on c_mode, which must be current before this call: it decides whether
// the grey and the black-and-white block take the user's choices.
void GetAllSetting(Kestova_Scanner* s) {
  DBG(3, "=>GetAllSetting()\n");
  FillDropout(s, s->adv_setting.Gray, color_mode_has_gray(s, s->c_mode));
  TraceDropout("Gray", s->adv_setting.Gray);
  FillDropout(s, s->adv_setting.BW, color_mode_has_bw(s, s->c_mode));
  TraceDropout("BW", s->adv_setting.BW);
  FillFlipSide(s);
  FillEdges(s);
  FillMultifeedStop(s);
  FillBlankPage(s);
  FillBackgroundAndUltrasonic(s);
  DBG(3, "<=GetAllSetting()\n");
}

// All three counts are cleared first, so at most the one belonging to the current mode is
// non-zero. An unknown mode leaves them all 0.
void SetCacheCounts(Kestova_Scanner* s) {
  auto& c = s->adv_setting.CacheMode;
  c.ImageCount = c.PageNumber = c.MemorySize = 0;
  const DWORD value = static_cast<DWORD>(s->val[OPT_CACHE_MODE_SETTING_2].w);
  const bool use_default = IsOn(s, OPT_CACHE_MODE_SETTING_1);
  switch (c.Mode) {
    case 0:
      // With the default switch on, the count stays 0 instead of taking the option's value; mode 2
      // does the same.
      if (!use_default) c.ImageCount = value;
      break;
    case 1:
      // The page number is taken whether or not the default switch is on.
      c.PageNumber = value;
      break;
    case 2:
      if (!use_default) c.MemorySize = value;
      break;
    default:
      break;
  }
  DBG(3, "Cache Mode = %d\n", c.Mode);
  DBG(3, "ImageCount = %u\n", c.ImageCount);
  DBG(3, "PageNumber = %u\n", c.PageNumber);
  DBG(3, "MemorySize = %u\n", c.MemorySize);
}
