/*
 * Builds the SANE option descriptors and their values from one constant table plus what the device
 * reports about itself. InitDeviceRanges comes first, because defaults and conditions read the
 * ranges; InitSANEOptions then takes the rows in index order. BuildRow fills a row's descriptor
 * and default, and ApplyRowCondition adjusts it to the device, closes it if its feature flag is
 * off and runs a change handler where the row names one. Conditions read values and modes set by
 * earlier rows, so the order of the table is part of the logic. Descriptors point into the device
 * structure, which lets a later change of a range show without a rebuild.
 */
#include "option_table.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend_state.h"
#include "change_handlers.h"
#include "loading/lld_binding.h"
#include "option_helpers.h"
#include "sanei/sanei_debug.h"
#include "string_lists.h"

namespace {

const SANE_Range percentage_range = {SANE_FIX(-100), SANE_FIX(100), SANE_FIX(1)};
// A quant of 0 means that SANE applies no step, so a gamma entry can be any value from 0 to 255.
const SANE_Range u8_range = {0, 255, 0};
// Plain integers for an INT option. The fixed-point range above holds 100 as 6553600 and suits
// FIXED options.
const SANE_Range percentage_range_int = {0, 100, 1};

// SEL and RO differ in the soft-select bit alone, the one SetSettable flips, so a row that starts
// as RO can be opened later by a handler.
constexpr SANE_Int SEL = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
constexpr SANE_Int RO = SANE_CAP_SOFT_DETECT;
constexpr SANE_Int ADV = SANE_CAP_ADVANCED;
constexpr SANE_Int INACT = SANE_CAP_INACTIVE;

// Which constraint an option has.
enum class DeviceList { None, Colors, Sources, Ultrasonic, AdditionalLength, PowerSaving, PowerOff };

// The small builders below fill at most one of the four sources, and None() fills none of them.
// BuildRow takes the first one it finds set.
struct Constraint {
  // A pointer to member, because the table is constant and the device is not known until a handle
  // is built; BuildRow applies it to s->hw.
  SANE_Range Kestova_Device::*device_range;
  const SANE_Range* static_range;
  SANE_String_Const* list;
  // Names a list that lives in the device structure, for the same reason; ResolveDeviceList turns
  // it into the pointer.
  DeviceList device_list;
};

constexpr Constraint None() { return {nullptr, nullptr, nullptr, DeviceList::None}; }
constexpr Constraint Range(SANE_Range Kestova_Device::*r) { return {r, nullptr, nullptr, DeviceList::None}; }
constexpr Constraint Static(const SANE_Range* r) { return {nullptr, r, nullptr, DeviceList::None}; }
constexpr Constraint List(SANE_String_Const* l) { return {nullptr, nullptr, l, DeviceList::None}; }
constexpr Constraint DevList(DeviceList d) { return {nullptr, nullptr, nullptr, d}; }

// Word stores the number as it is, Fixed converts it to SANE_Fixed. W(0) is fine for a FIXED
// option because 0 is the same in both forms, but any other fixed-point default needs F: W(3)
// would mean 3/65536.
enum class DefaultKind { None, Word, Fixed, Text, Gamma };
struct Default {
  DefaultKind kind;
  double number;
  const char* text;
};
// Leaves the value at the zero InitSANEOptions wrote, for groups, buttons and rows whose condition
// supplies the value.
constexpr Default NoDefault() { return {DefaultKind::None, 0, nullptr}; }
constexpr Default W(double v) { return {DefaultKind::Word, v, nullptr}; }
constexpr Default F(double v) { return {DefaultKind::Fixed, v, nullptr}; }
constexpr Default T(const char* t) { return {DefaultKind::Text, 0, t}; }
constexpr Default Gamma() { return {DefaultKind::Gamma, 0, nullptr}; }

using RowHook = void (*)(Kestova_Scanner*, int);
using Handler = void (*)(Kestova_Scanner*);

// One row is everything known about an option before a device is opened. What depends on the
// device or on other values belongs in the condition, which runs after these constants are
// applied.
struct OptionRow {
  const char* name;
  const char* title;
  SANE_Value_Type type;
  SANE_Unit unit;
  Constraint constraint;
  Default def;
  SANE_Int cap;
  // A pointer, so the flag is read each time the table is built or the gates are reapplied, not
  // when the table is initialised.
  const int* gate;    // feature flag; while 0 the option is exactly inactive
  // Gets the row's index, which lets one function serve a run of similar rows.
  RowHook condition;  // device- or value-dependent settings of this row
  // Sits on the last row of its group, such as "bg-setting" for the crop options, because the
  // handler works on the group as a whole and needs those rows built.
  Handler after;      // change handler that runs once this row is built
};

constexpr SANE_Value_Type B = SANE_TYPE_BOOL, I = SANE_TYPE_INT, FX = SANE_TYPE_FIXED, S = SANE_TYPE_STRING,
                          BTN = SANE_TYPE_BUTTON, G = SANE_TYPE_GROUP;
constexpr SANE_Unit NONE = SANE_UNIT_NONE, MM = SANE_UNIT_MM, DPI = SANE_UNIT_DPI, PCT = SANE_UNIT_PERCENT;

// --- conditions, by option -------------------------------------------------
// Each condition sets the device- or value-dependent state of its own row.

bool Newer() { return g_bNewKsApi != 0; }
// Merging two sides counts as a feeder source; the automatic source does not.
bool IsFeederSource(int source) {
  return source == KS_ADF || source == KS_ADF_REAR || source == KS_ADF_DUPLEX || source == KS_MERGE_TWO_SIDES;
}
bool HasBw(Kestova_Scanner* s) { return color_mode_has_bw(s, s->c_mode); }
bool HasGray(Kestova_Scanner* s) { return color_mode_has_gray(s, s->c_mode); }

// The first source in the list is the default, and source_mode is its number. This row comes
// before the rows that test source_mode, such as the merge mode and the flip side rotation. An
// empty list leaves the string null and the mode at KS_NORMAL.
void CondSource(Kestova_Scanner* s, int) {
  if (s->hw->source_list[0]) SetStringValue(s, OPT_SOURCE, s->hw->source_list[0]);
  s->source_mode = s->hw->source_list[0] ? s->hw->source_list_num[0] : KS_NORMAL;
}
// Turns the default mode string into c_mode, which the tone, dropout, document type and colour
// match rows below depend on.
void CondMode(Kestova_Scanner* s, int) { s->c_mode = match_color_mode(s->hw, s->val[OPT_MODE].s); }
// The default scan area is the full width of the first source, which is known from the device
// range and so cannot stand in the table.
void CondBrX(Kestova_Scanner* s, int) { s->val[OPT_BR_X].w = s->hw->x_range.max; }
void CondBrY(Kestova_Scanner* s, int) { s->val[OPT_BR_Y].w = s->hw->y_range.max; }
void CondLongPaper(Kestova_Scanner* s, int i) { SetActive(s, i, s->bSupportLongPageScan != 0); }
// The second entry is "Enable". Where the list lacks it there is nothing to choose, and the option
// becomes read-only.
void CondUltrasonic(Kestova_Scanner* s, int i) { SetSettable(s, i, s->hw->ultrasonic_status_list[1] != nullptr); }
// Two separate questions: the device capability decides whether the option is active, and the
// current ultrasonic value whether it can be set. As detection starts at "Disable", the
// sensitivity starts read-only.
void CondUltrasonicSensitivity(Kestova_Scanner* s, int i) {
  SetActive(s, i, Newer() && (s->newAbility.ScannerCapability2 & (1u << 29)));
  SetSettable(s, i, StringValueIs(s, OPT_ULTRASONIC, "Enable"));
}
// Reads the value of the row just above, so the length is out of play until some detection mode is
// chosen.
void CondAdditionalLengthLength(Kestova_Scanner* s, int i) {
  SetActive(s, i, !StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable"));
}
// Capability decides activity and the multi-feed switch decides settability. The switch starts at
// 0, so the mode starts read-only.
void CondStopMode(Kestova_Scanner* s, int i) {
  SetSettable(s, i, s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w != 0);
  SetActive(s, i, Newer() && (s->newAbility.ScannerCapability2 & (1u << 2)));
}
// The two interfaces keep their non-volatile data in different structures; these readers hide
// which one was filled.
WORD StoredPowerSavingTime(Kestova_Scanner* s) {
  return Newer() ? s->newNvmdata200.PowerSavingTime : s->nvmdata.PowerSavingTime;
}
WORD StoredPowerOffTime(Kestova_Scanner* s) { return Newer() ? s->newNvmdata200.PowerOffTime : s->nvmdata.PowerOffTime; }
// The device's stored time replaces the "Disable" of the table: a stored 15 shows "Enable" and a
// stored 0 shows "Disable". Without support the option reads "Disable" and cannot be set.
void CondPowerSaving(Kestova_Scanner* s, int i) {
  const bool on = s->bSupportPowerSaving && StoredPowerSavingTime(s) != 0;
  SetStringValue(s, i, on ? "Enable" : "Disable");
  SetSettable(s, i, s->bSupportPowerSaving != 0);
}
// Depends on the mode row before it. While saving is disabled the value is 15 rather than the
// stored 0, which lies outside the range of 1 to 240.
void CondPowerSavingTime(Kestova_Scanner* s, int i) {
  const bool on = !StringValueIs(s, OPT_POWERSAVING, "Disable");
  s->val[i].w = on ? StoredPowerSavingTime(s) : 15;
  SetActive(s, i, on);
  // Must happen before the power-off rows are used, since power-off may not be set below the
  // saving time. A stored 30 gives a minimum of 30, and disabled saving gives 15.
  s->hw->powerofftime_range.min = s->val[i].w;
}
// Follows the same rule as energy saving: a stored time of 0 means off.
void CondPowerOff(Kestova_Scanner* s, int i) {
  const bool on = s->bSupportPoweroff && StoredPowerOffTime(s) != 0;
  SetStringValue(s, i, on ? "Enable" : "Disable");
  SetSettable(s, i, s->bSupportPoweroff != 0);
}
void CondPowerOffTime(Kestova_Scanner* s, int i) {
  const bool on = !StringValueIs(s, OPT_POWEROFF, "Disable");
  // When power-off is disabled, 240 is shown instead of the stored 0, so that enabling it starts
  // from a usable time.
  s->val[i].w = on ? StoredPowerOffTime(s) : 240;
  SetActive(s, i, on);
}
void CondToneByMode(Kestova_Scanner* s, int i) { SetSettable(s, i, s->c_mode != KS_THRESHOLDED); }
// The first table is an intensity curve and serves grey as well as colour; the red, green and blue
// tables need colour output.
void CondGamma(Kestova_Scanner* s, int i) {
  const bool color = color_mode_has_color(s);
  SetActive(s, i, i == OPT_GAMMA_VECTOR ? (color || HasGray(s)) : color);
}

// A string row without a list leaves BuildRow with size 0, so the size has to be set here. It
// counts the terminating zero.
void SetInfoText(Kestova_Scanner* s, int option, const char* text, SANE_Int size) {
  SetStringValue(s, option, text);
  s->opt[option].size = size;
}
// The buffer is one byte longer than the copy and starts zeroed, so a serial number that fills its
// 23 bytes still ends properly.
void CondSerial(Kestova_Scanner* s, int i) {
  char serial[24] = {};
  const BYTE* sn = Newer() ? s->newNvmdata200.SN : s->nvmdata.SN;
  std::memcpy(serial, sn, 23);
  SetInfoText(s, i, serial, 24);
}
void CondModelName(Kestova_Scanner* s, int i) {
  char model[128] = {};
  if (Newer()) {
    // The newer interface gives a pointer that may be null; the model is then an empty string of
    // size 1.
    if (s->newAbility.pModelName) std::snprintf(model, sizeof model, "%s", s->newAbility.pModelName);
    SetInfoText(s, i, model, static_cast<SANE_Int>(std::strlen(model) + 1));
  } else {
    // The flat interface has a fixed field. 19 bytes are copied into a zeroed buffer, and the size
    // stays 20 whatever the length of the name.
    std::memcpy(model, s->ability_ex.ModelName, 19);
    SetInfoText(s, i, model, 20);
  }
}
void CondDeviceInfo(Kestova_Scanner* s, int i) {
  char firmware[64] = {};
  if (Newer()) {
    if (s->newAbility.pFWVersion) std::snprintf(firmware, sizeof firmware, "%s", s->newAbility.pFWVersion);
  } else {
    std::memcpy(firmware, s->ability_ex.FirmwareVersion, sizeof s->ability_ex.FirmwareVersion);
  }
  // Joins vendor and product number, as four upper-case hex digits each, with driver version and
  // firmware. The text is built in a global buffer, and the option keeps its own heap copy.
  std::snprintf(g_szDeviceInfo, sizeof g_szDeviceInfo, "%04X:%04X:%s:%s", g_nVid, g_nPid, g_szDriverVer, firmware);
  SetInfoText(s, i, g_szDeviceInfo, static_cast<SANE_Int>(std::strlen(g_szDeviceInfo) + 1));
}
// A count of 0 is treated as invalid on both interfaces; on the newer one, all bits set is invalid
// as well.
bool CountValid(DWORD count) { return Newer() ? (count != 0 && count != 0xFFFFFFFFu) : count != 0; }
// The counter shown by option i (37, 39, 41, 43) and whether it is valid.
DWORD CounterOf(Kestova_Scanner* s, int i, bool* valid) {
  // The count is returned even when it is invalid, so callers have to look at the flag. The
  // reverse and pickup roller counts exist on the newer interface alone; on the flat one they come
  // back as 0 and invalid.
  DWORD count = 0;
  bool newer_only = false;
  switch (i) {
    case OPT_PADSCAN_COUNT: count = Newer() ? s->newNvmdata200.PadScanCount : s->nvmdata.PadScanCount; break;
    case OPT_ROLLER_COUNT: count = Newer() ? s->newNvmdata200.RollerCount : s->nvmdata.RollerCount; break;
    case OPT_REVERSE_ROLLER_COUNT: count = Newer() ? s->newNvmdata200.ReverseRollerCount : 0; newer_only = true; break;
    case OPT_PICKUP_ROLLER_COUNT: count = Newer() ? s->newNvmdata200.PickupRollerCount : 0; newer_only = true; break;
    default: break;
  }
  *valid = CountValid(count) && (!newer_only || Newer());
  return count;
}
// An invalid counter keeps its row inactive, though the number is stored all the same.
void CondCounter(Kestova_Scanner* s, int i) {
  bool valid = false;
  s->val[i].w = static_cast<SANE_Word>(CounterOf(s, i, &valid));
  SetActive(s, i, valid);
}
// A reset button stands directly after its counter, so i - 1 is the counter's row: 38 looks at 37.
// A row inserted between the two would break this, as CounterOf would then see an unknown option
// and report it invalid.
void CondCounterButton(Kestova_Scanner* s, int i) {
  bool valid = false;
  CounterOf(s, i - 1, &valid);
  SetActive(s, i, valid);
}
// The two feeder counts are shown whenever the device has the matching unit, even at 0. The
// flatbed count also has to be valid, so a count of 0 hides it.
void CondScanCount(Kestova_Scanner* s, int i) {
  DWORD count = 0;
  bool shown = false;
  if (i == OPT_ADF_SIMPLEX_COUNT) {
    shown = DeviceHasAdf(s);
    count = Newer() ? s->newNvmdata200.ADFSingleModeScanCount : s->nvmdata.ADFSingleModeScanCount;
  } else if (i == OPT_ADF_DUPLEX_COUNT) {
    shown = DeviceIsDuplex(s);
    count = Newer() ? s->newNvmdata200.ADFDuplexModeScanCount : s->nvmdata.ADFDuplexModeScanCount;
  } else {
    count = Newer() ? s->newNvmdata200.FlatbedScanCount : s->nvmdata.FlatbedScanCount;
    shown = DeviceHasFlatbed(s) && CountValid(count);
  }
  // A count that is not shown reads as 0, so a leftover number from the device does not surface.
  s->val[i].w = shown ? static_cast<SANE_Word>(count) : 0;
  SetActive(s, i, shown);
}
void CondBornDate(Kestova_Scanner* s, int i) {
  const WORD y = Newer() ? s->newNvmdata200.BornYear : s->nvmdata.BornYear;
  const WORD m = Newer() ? s->newNvmdata200.BornMonth : s->nvmdata.BornMonth;
  const WORD d = Newer() ? s->newNvmdata200.BornDay : s->nvmdata.BornDay;
  // Padding fixes the layout: year 2021, month 3 and day 7 become "2021/03/07", which takes 11
  // bytes with its terminator.
  std::snprintf(g_szBornDate, sizeof g_szBornDate, "%04d/%02d/%02d", y, m, d);
  SetInfoText(s, i, g_szBornDate, static_cast<SANE_Int>(std::strlen(g_szBornDate) + 1));
}
void CondCalibration(Kestova_Scanner* s, int i) {
  // On the newer interface this is the bit CalibrateNewer tests before it does any work.
  const bool manual = Newer() ? (s->newAbility.ScannerCapability1 & 0x10) != 0
                              : (s->ability_ex.ScannerCapability2 & (1u << 30)) != 0;
  SetActive(s, i, manual);
}
// Auto crop and flatbed multiple crop get opposite values from the same flag: 1 and 0 with the
// feature on, 0 and 1 with it off. In the second case the gate makes both rows inactive, but code
// that reads the values directly still sees them.
void CondAutoCrop(Kestova_Scanner* s, int i) { s->val[i].w = g_IMAGE_PROCESS_ENABLE_CROP_DESKEW ? 1 : 0; }
void CondMultiCrop(Kestova_Scanner* s, int i) { s->val[i].w = g_IMAGE_PROCESS_ENABLE_CROP_DESKEW ? 0 : 1; }
// Removal starts switched off, so its mode starts read-only.
void CondBlankMode(Kestova_Scanner* s, int i) { SetSettable(s, i, s->val[OPT_BLANKPAGE_REMOVAL].w != 0); }
// The threshold and the image size belong to different removal modes. At most one of them can be
// set at a time, and neither can while removal is off.
void CondBlankValue(Kestova_Scanner* s, int i) {
  const char* mode = i == OPT_BLANKPAGE_THRESHOLD ? "Threshold" : "Image Size";
  SetSettable(s, i, s->val[OPT_BLANKPAGE_REMOVAL].w != 0 && StringValueIs(s, OPT_BLANKPAGE_REMOVAL_MODE, mode));
}
// Automatic detection counts as colour here, because a page may turn out to be colour; the dropout
// options are then closed.
bool ColourModeOpen(Kestova_Scanner* s) { return s->c_mode == KS_TRUECOLOR || s->c_mode == KS_AUTO_DETECTION; }
void CondNotInColour(Kestova_Scanner* s, int i) { SetSettable(s, i, !ColourModeOpen(s)); }
// Besides a mode without colour, this needs a dropout choice other than "No color dropout". As
// that is the default, these rows start read-only.
void CondAdvDropoutValue(Kestova_Scanner* s, int i) {
  SetSettable(s, i, !ColourModeOpen(s) && !StringValueIs(s, OPT_COLORDROPOUT, "No color dropout"));
}
void CondBwOnly(Kestova_Scanner* s, int i) { SetSettable(s, i, HasBw(s)); }
void CondGrayOnly(Kestova_Scanner* s, int i) { SetSettable(s, i, HasGray(s)); }
void CondFeederOff(Kestova_Scanner* s, int i) {
  // Replaces the whole capability word, not one bit. SetActive alone would therefore not make the
  // option settable again, because the select and detect bits are gone too.
  if (IsFeederSource(s->source_mode)) s->opt[i].cap = SANE_CAP_INACTIVE;
}
// The cleanup values are hidden as well as locked while edge cleanup is off, which is how they
// start.
void CondEdgeCleanupValue(Kestova_Scanner* s, int i) {
  const bool on = s->val[OPT_EDGE_CLEANUP].w != 0;
  SetSettable(s, i, on);
  SetActive(s, i, on);
}
void CondMergeMode(Kestova_Scanner* s, int i) { SetActive(s, i, s->source_mode == KS_MERGE_TWO_SIDES); }
// Background processing needs grey or colour data. It is closed for pure black and white, yet
// stays open when a multi-stream setting adds a grey image to that mode.
void CondBgProcess(Kestova_Scanner* s, int i) {
  SetSettable(s, i, !(s->c_mode == KS_THRESHOLDED && !HasGray(s)));
}
// Works on the index of the chosen mode. Sensitivity and setting are active for an index above 0,
// the fill colours for index 2 alone. With the default "None" at the head of the list, index 0,
// the group starts inactive.
void CondBgProcessValue(Kestova_Scanner* s, int i) {
  const int mode = StringListIndex(gBGProcessMode_list, s->val[OPT_BG_PROCESS].s);
  // Relies on the four fill colour rows standing after the sensitivity and setting rows in the
  // table.
  const bool fill = i >= OPT_BG_PROCESS_FILLCOLOR_GRAY;
  SetActive(s, i, fill ? mode == 2 : mode > 0);
  // Copies settability from the main option, so that row must have had its own condition applied
  // already.
  SetSettable(s, i, (s->opt[OPT_BG_PROCESS].cap & SANE_CAP_SOFT_SELECT) != 0);
}
void CondCacheSize(Kestova_Scanner* s, int i) {
  // The maximum is the memory free at the moment the table is built. The descriptor points at this
  // range, so the new limit takes effect with the assignment.
  s->hw->cache_mode_setting_2_range.max = AvailableMemoryMiB();
  // The size can be set once the default switch is off; that switch starts at 1.
  SetSettable(s, i, s->val[OPT_CACHE_MODE_SETTING_1].w == 0);
}
void CondEjectOpposite(Kestova_Scanner* s, int i) {
  SetActive(s, i, Newer() && (s->newAbility.ScannerCapability1 & (1u << 23)));
}
// Serves both the stop option and the eject button: paper that is held after a scan has to be
// released by hand.
void CondStopEject(Kestova_Scanner* s, int i) {
  SetActive(s, i, Newer() && (s->newAbility.ScannerCapability1 & (1u << 28)));
}
// The switch and its time share one capability, found in a different word and bit on each
// interface.
void CondPrefeed(Kestova_Scanner* s, int i) {
  const bool on = Newer() ? (s->newAbility.ScannerCapability1 & (1u << 12)) != 0
                          : (s->ability_ex.ScannerCapability3 & (1u << 3)) != 0;
  SetActive(s, i, on);
}
void CondColorMatch(Kestova_Scanner* s, int i) { SetSettable(s, i, color_mode_has_color(s)); }
// The setting makes sense where the device list offers an "Automatic" source. The walk ends at the
// first null entry or after the seven slots.
void CondAutoScanSource(Kestova_Scanner* s, int i) {
  bool automatic = false;
  for (int k = 0; k < 7 && s->hw->source_list[k]; ++k) automatic |= std::strcmp(s->hw->source_list[k], "Automatic") == 0;
  if (automatic) DBG(3, "\"%s\" found.\n", "Automatic");
  SetActive(s, i, automatic);
}
// Rotating the flip side needs a back page: a duplex source, or the automatic source on a device
// that supports duplex.
void CondFlipSide(Kestova_Scanner* s, int i) {
  SetSettable(s, i, s->source_mode == KS_ADF_DUPLEX || (s->source_mode == KS_AUTOMATIC && g_bSupportDuplex));
}

// Entries cut from the static lists before the option that shows them is made.
void CutRotateList(Kestova_Scanner*) {
  if (!g_IMAGE_PROCESS_ENABLE_AUTO_ORIENTATION) CutStringList(gRotate_list, 4);
}
void CutDropoutList(Kestova_Scanner*) {
  if (!g_IMAGE_PROCESS_ENABLE_ADV_COLORDROPOUT_2) CutStringList(gColorDropout_list, 4);
}
// Keeps two leading entries plus one for each halftone the device offers, then writes "Diffusion"
// as the last. With 3 halftones, index 5 becomes "Diffusion" and the cut is at 6. From 8 halftones
// on, the list stays whole. The write goes into the shared global list, not into a copy for this
// handle.
void CutBinarizationList(Kestova_Scanner* s) {
  const int n = Newer() ? s->newAbility.HalftoneNum : s->ability_ex.HalftoneNum;
  if (n >= 8) return;
  const int keep = 2 + n;
  gBinarization_list[keep] = "Diffusion";
  CutStringList(gBinarization_list, keep + 1);
}
void CutColorMatchList(Kestova_Scanner*) {
  // A missing status record is treated like a colour match module that failed to load.
  if (!g_pInitStatus || !g_pInitStatus->loadCM_success) CutStringList(gColorMatch_list, 2);
}

// Cuts are kept apart from the row conditions because they have to come earlier: a condition runs
// after BuildRow has measured the list for the option's size.
struct ListCut {
  int option;
  void (*cut)(Kestova_Scanner*);
};
const ListCut kListCuts[] = {
    {OPT_ROTATION, CutRotateList},
    {OPT_COLORDROPOUT, CutDropoutList},
    {OPT_BINARIZATION, CutBinarizationList},
    {OPT_COLOR_MATCH, CutColorMatchList},
};

#define F_(x) &g_IMAGE_PROCESS_ENABLE_##x

// A row's position is its option number, so a row must stand where its OPT_ constant says. Moving
// one also breaks the code that works with neighbouring indexes, such as the counter buttons, the
// gamma tables and the background fill colours. The number in front of a row is a comment that the
// compiler does not check.
const OptionRow kOptionTable[NUM_OPTIONS] = {
  /* 0 */ {"", "Number of options", I, NONE, None(), W(NUM_OPTIONS), RO, nullptr, nullptr, nullptr},
  /* 1 */ {nullptr, "Scan Mode", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 2 */ {"mode", "Scan Mode", S, NONE, DevList(DeviceList::Colors), T("Color"), SEL, nullptr, CondMode, nullptr},
  /* 3 */ {"resolution", "Scan Resolution", I, DPI, Range(&Kestova_Device::dpi_range), W(300), SEL, nullptr, nullptr, nullptr},
  /* 4 */ {"preview", "Preview", B, NONE, None(), W(0), SEL, nullptr, nullptr, nullptr},
  /* 5 */ {"source", "Scan Source", S, NONE, DevList(DeviceList::Sources), NoDefault(), SEL, nullptr, CondSource, nullptr},
  /* 6 */ {nullptr, "Geometry", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 7 */ {"tl-x", "Top-left x", FX, MM, Range(&Kestova_Device::x_range), W(0), SEL, nullptr, nullptr, nullptr},
  /* 8 */ {"tl-y", "Top-left y", FX, MM, Range(&Kestova_Device::y_range), W(0), SEL, nullptr, nullptr, nullptr},
  /* 9 */ {"br-x", "Bottom-right x", FX, MM, Range(&Kestova_Device::x_range), NoDefault(), SEL, nullptr, CondBrX, nullptr},
  /* 10 */ {"br-y", "Bottom-right y", FX, MM, Range(&Kestova_Device::y_range), NoDefault(), SEL, nullptr, CondBrY, nullptr},
  /* 11 */ {"center-alignment", "Center Alignment", B, NONE, None(), W(1), SEL, nullptr, nullptr, nullptr},
  /* 12 */ {"long-paper-scan", "Long paper scan", B, NONE, None(), W(0), SEL | INACT, nullptr, CondLongPaper, nullptr},
  /* 13 */ {nullptr, "Multi-Feed Detection", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 14 */ {"ultrasonic", "Ultrasonic Detection", S, NONE, DevList(DeviceList::Ultrasonic), T("Disable"), SEL | ADV, nullptr, CondUltrasonic, nullptr},
  /* 15 */ {"ultrasonic-sensitivity", "Ultrasonic Detection Sensitivity", S, NONE, List(gUltrasonicSensitivity_list), T("Auto"), SEL | ADV | INACT, nullptr, CondUltrasonicSensitivity, nullptr},
  /* 16 */ {"additional-length-detection", "Additional Length Detection", S, NONE, DevList(DeviceList::AdditionalLength), T("Disable"), SEL | ADV, nullptr, nullptr, nullptr},
  /* 17 */ {"additional-length-detection-length", "Length", FX, NONE, Range(&Kestova_Device::additional_length_detection_range), W(0), SEL | ADV, nullptr, CondAdditionalLengthLength, nullptr},
  /* 18 */ {"stop-scanning-after-multifeed", "Stop Scanning after Multi-Feed", B, NONE, None(), W(0), RO | ADV, nullptr, nullptr, nullptr},
  /* 19 */ {"stop-scanning-after-multifeed-mode", "Stop Scanning after Multi-Feed Mode", S, NONE, List(gStopScanAfterMultifeedMode_list), T("Stop"), SEL | ADV, nullptr, CondStopMode, nullptr},
  /* 20 */ {"stop-scanning-after-multifeed-ask-mode-status", "Status", I, NONE, Range(&Kestova_Device::multifeed_ask_mode_range), W(0), SEL | ADV | INACT, nullptr, nullptr, nullptr},
  /* 21 */ {nullptr, "Power Management", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 22 */ {"powersaving", "Energy Saving", S, NONE, DevList(DeviceList::PowerSaving), T("Disable"), SEL, nullptr, CondPowerSaving, nullptr},
  /* 23 */ {"powersaving-time", "Energy Saving [minute]", I, NONE, Range(&Kestova_Device::powersavingtime_range), W(15), SEL, nullptr, CondPowerSavingTime, nullptr},
  /* 24 */ {"poweroff", "Power Off", S, NONE, DevList(DeviceList::PowerOff), T("Disable"), SEL, nullptr, CondPowerOff, nullptr},
  /* 25 */ {"poweroff-time", "Power off [minute]", I, NONE, Range(&Kestova_Device::powerofftime_range), W(240), SEL, nullptr, CondPowerOffTime, nullptr},
  /* 26 */ {nullptr, "Enhancement", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 27 */ {"brightness", "Brightness", FX, PCT, Static(&percentage_range), W(0), SEL, nullptr, CondToneByMode, nullptr},
  /* 28 */ {"contrast", "Contrast", FX, PCT, Static(&percentage_range), W(0), SEL, nullptr, CondToneByMode, nullptr},
  /* 29 */ {"gamma-table", "Image intensity", I, NONE, Static(&u8_range), Gamma(), SEL | INACT, nullptr, CondGamma, nullptr},
  /* 30 */ {"red-gamma-table", "Red intensity", I, NONE, Static(&u8_range), Gamma(), SEL | INACT, nullptr, CondGamma, nullptr},
  /* 31 */ {"green-gamma-table", "Green intensity", I, NONE, Static(&u8_range), Gamma(), SEL | INACT, nullptr, CondGamma, nullptr},
  /* 32 */ {"blue-gamma-table", "Blue intensity", I, NONE, Static(&u8_range), Gamma(), SEL | INACT, nullptr, CondGamma, nullptr},
  /* 33 */ {nullptr, "Scanner Information", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 34 */ {"serial-number", "Serial Number", S, NONE, None(), NoDefault(), RO, nullptr, CondSerial, nullptr},
  /* 35 */ {"scanner-model-name", "Scanner Model", S, NONE, None(), NoDefault(), RO, nullptr, CondModelName, nullptr},
  /* 36 */ {"device-info", "Device Information", S, NONE, None(), NoDefault(), RO, nullptr, CondDeviceInfo, nullptr},
  /* 37 */ {"padscan-count", "ADF Pad Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondCounter, nullptr},
  /* 38 */ {"reset-padscan-count", "Reset Pad Count", BTN, NONE, None(), NoDefault(), SEL | INACT, nullptr, CondCounterButton, nullptr},
  /* 39 */ {"roller-count", "ADF Roller Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondCounter, nullptr},
  /* 40 */ {"reset-roller-count", "Reset Roller Count", BTN, NONE, None(), NoDefault(), SEL | INACT, nullptr, CondCounterButton, nullptr},
  /* 41 */ {"reverse-roller-count", "Reverse Roller Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondCounter, nullptr},
  /* 42 */ {"reset-reverse-roller-count", "Reset Reverse Roller Count", BTN, NONE, None(), NoDefault(), SEL | INACT, nullptr, CondCounterButton, nullptr},
  /* 43 */ {"pickup-roller-count", "Pickup Roller Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondCounter, nullptr},
  /* 44 */ {"reset-pickup-roller-count", "Reset Pickup Roller Count", BTN, NONE, None(), NoDefault(), SEL | INACT, nullptr, CondCounterButton, nullptr},
  /* 45 */ {"adf-simplex-count", "ADF Simplex Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondScanCount, nullptr},
  /* 46 */ {"adf-duplex-count", "ADF Duplex Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondScanCount, nullptr},
  /* 47 */ {"flatbed-count", "Flatbed Count", I, NONE, None(), W(0), RO | INACT, nullptr, CondScanCount, nullptr},
  /* 48 */ {"get-adf-status", "ADFStatus", I, NONE, None(), W(0), RO, nullptr, nullptr, nullptr},
  /* 49 */ {"get-born-date", "Born Date", S, NONE, None(), NoDefault(), RO, nullptr, CondBornDate, nullptr},
  /* 50 */ {nullptr, "Calibration", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 51 */ {"manual-calibration", "Calibration", BTN, NONE, None(), NoDefault(), SEL | INACT, nullptr, CondCalibration, nullptr},
  /* 52 */ {nullptr, "Image Processing", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 53 */ {"autocropdeskew", "Auto Crop Deskew", B, NONE, None(), W(1), SEL | ADV, F_(CROP_DESKEW), CondAutoCrop, nullptr},
  /* 54 */ {"crop-adjust-top", "Adjust Top", FX, MM, Range(&Kestova_Device::crop_adj_top_range), W(0), SEL | ADV, F_(CROP_DESKEW), nullptr, nullptr},
  /* 55 */ {"crop-adjust-bottom", "Adjust Bottom", FX, MM, Range(&Kestova_Device::crop_adj_bottom_range), W(0), SEL | ADV, F_(CROP_DESKEW), nullptr, nullptr},
  /* 56 */ {"crop-adjust-left", "Adjust Left", FX, MM, Range(&Kestova_Device::crop_adj_left_range), W(0), SEL | ADV, F_(CROP_DESKEW), nullptr, nullptr},
  /* 57 */ {"crop-adjust-right", "Adjust Right", FX, MM, Range(&Kestova_Device::crop_adj_right_range), W(0), SEL | ADV, F_(CROP_DESKEW), nullptr, nullptr},
  /* 58 */ {"bad-pixel-removal", "Bad Pixel Removal", B, NONE, None(), W(1), SEL | ADV, F_(CROP_DESKEW), nullptr, nullptr},
  /* 59 */ {"flatbed-multi-crop", "Flatbed Multiple Crop", B, NONE, None(), W(0), SEL | ADV, F_(CROP_DESKEW), CondMultiCrop, nullptr},
  /* 60 */ {"bg-setting", "Background Setting", S, NONE, List(gBgSetting_list), T("Automatic"), SEL | ADV, F_(CROP_DESKEW), nullptr, OnAutoCropDeskewChange},
  /* 61 */ {"rotate", "Rotate", S, NONE, List(gRotate_list), T("None"), SEL | ADV, nullptr, nullptr, nullptr},
  /* 62 */ {"auto-orientation-mode", "Auto Orientation Mode", S, NONE, List(gAOMode_list), T("Quick"), SEL | ADV | INACT, F_(AUTO_ORIENTATION), nullptr, nullptr},
  /* 63 */ {"punch-hole-removal", "Punch Hole Removal", B, NONE, None(), W(0), SEL | ADV, F_(PUNCH_HOLE_REMOVAL), nullptr, nullptr},
  /* 64 */ {"blank-page-removal", "Blank Page Removal", B, NONE, None(), W(0), SEL | ADV, F_(BLANKPAGE_REMOVAL), nullptr, nullptr},
  /* 65 */ {"blank-page-removal-mode", "Blank Page Removal Mode", S, NONE, List(gBlankPageRemovalMode_list), T("Threshold"), SEL | ADV, F_(BLANKPAGE_REMOVAL), CondBlankMode, nullptr},
  /* 66 */ {"blank-page-threshold", "Blank Page Removal Threshold", I, PCT, Static(&percentage_range_int), W(50), SEL | ADV, F_(BLANKPAGE_REMOVAL), CondBlankValue, nullptr},
  /* 67 */ {"blank-page-image-size", "Blank Page Removal Image Size (KB)", FX, NONE, Range(&Kestova_Device::blank_page_removal_image_size_range), F(3.0), SEL | ADV, F_(BLANKPAGE_REMOVAL), CondBlankValue, nullptr},
  /* 68 */ {"color-dropout", "Color Dropout", S, NONE, List(gColorDropout_list), T("No color dropout"), SEL | ADV, nullptr, CondNotInColour, nullptr},
  /* 69 */ {"adv-color-dropout", "Advanced Color Dropout", B, NONE, None(), W(0), SEL | ADV, F_(ADV_COLORDROPOUT_2), CondNotInColour, nullptr},
  /* 70 */ {"adv-color-dropout-mode", "Mode", S, NONE, List(gAdvColorDropoutMode_list), T("Normal"), SEL | ADV, F_(ADV_COLORDROPOUT_2), CondAdvDropoutValue, nullptr},
  /* 71 */ {"adv-color-dropout-threshold", "Threshold", I, NONE, Range(&Kestova_Device::adv_color_dropout_threshold_range), W(10), SEL | ADV, F_(ADV_COLORDROPOUT_2), CondAdvDropoutValue, nullptr},
  /* 72 */ {"color-dropout-custom-color-red", "Red", I, NONE, Range(&Kestova_Device::color_dropout_custom_color_r_range), W(128), SEL | ADV, F_(ADV_COLORDROPOUT_2), CondAdvDropoutValue, nullptr},
  /* 73 */ {"color-dropout-custom-color-green", "Green", I, NONE, Range(&Kestova_Device::color_dropout_custom_color_g_range), W(128), SEL | ADV, F_(ADV_COLORDROPOUT_2), CondAdvDropoutValue, nullptr},
  /* 74 */ {"color-dropout-custom-color-blue", "Blue", I, NONE, Range(&Kestova_Device::color_dropout_custom_color_b_range), W(128), SEL | ADV, F_(ADV_COLORDROPOUT_2), CondAdvDropoutValue, nullptr},
  /* 75 */ {"despeckle", "Despeckle", B, NONE, None(), W(0), SEL | ADV, F_(DESPECKLE), CondBwOnly, nullptr},
  /* 76 */ {"despeckle-ratio", "Noise Radius", I, NONE, Range(&Kestova_Device::despeckle_ratio_range), W(1), SEL | ADV, F_(DESPECKLE), CondBwOnly, nullptr},
  /* 77 */ {"despeckle-dotsnumber", "Noise Number", I, NONE, Range(&Kestova_Device::despeckle_dots_range), W(0), SEL | ADV, F_(DESPECKLE), CondBwOnly, OnDespeckleModeChange},
  /* 78 */ {"form-line-removal", "Line Removal", S, NONE, List(gFormLineRemovalMode_list), T("None"), SEL | ADV, F_(FORM_LINE_REMOVAL), CondBwOnly, nullptr},
  /* 79 */ {"form-line-removal-line-length", "Line Removal Line Length (mm)", I, NONE, Range(&Kestova_Device::form_line_removal_line_length_range), W(100), SEL | ADV, F_(FORM_LINE_REMOVAL), CondBwOnly, OnFormLineRemovalChange},
  /* 80 */ {"invert", "Invert", B, NONE, None(), W(0), SEL | ADV, nullptr, nullptr, nullptr},
  /* 81 */ {"descreen", "Descreen", B, NONE, None(), W(0), SEL | ADV, nullptr, nullptr, nullptr},
  /* 82 */ {"filter-mode", "Filter", S, NONE, List(gFilter_list), T("None"), SEL | ADV, nullptr, nullptr, nullptr},
  /* 83 */ {"mirror", "Mirror", B, NONE, None(), W(0), SEL | ADV, nullptr, nullptr, nullptr},
  /* 84 */ {"bg-color-setting", "Background Color Setting", S, NONE, List(gBgColor_list), T("No processing"), SEL | ADV, F_(BG_COLOR_SETTING), CondFeederOff, nullptr},
  /* 85 */ {"split-image", "Split Image", S, NONE, List(gSplitImageMode_list), T("None"), SEL | ADV, nullptr, nullptr, nullptr},
  /* 86 */ {"edge-cleanup", "Edge Cleanup", B, NONE, None(), W(0), SEL | ADV, F_(EDGE_CLEANUP), nullptr, nullptr},
  /* 87 */ {"edge-cleanup-color", "Edge Cleanup Color", S, NONE, List(gEdgeCleanupColorMode_list), T("White"), SEL | ADV, F_(EDGE_CLEANUP), CondEdgeCleanupValue, nullptr},
  /* 88 */ {"edge-cleanup-range", "Edge Cleanup Range", I, MM, Range(&Kestova_Device::edge_cleanup_range), W(1), SEL | ADV, F_(EDGE_CLEANUP), CondEdgeCleanupValue, nullptr},
  /* 89 */ {"edge-extend", "Edge Extend", B, NONE, None(), W(0), SEL | ADV, F_(EDGE_CLEANUP), CondEdgeCleanupValue, nullptr},
  /* 90 */ {"book-scan-correction", "Book Scan Correction", B, NONE, None(), W(0), SEL | ADV, F_(BOOK_SCAN_CORRECTION), CondFeederOff, nullptr},
  /* 91 */ {nullptr, "Merge Two Sides", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 92 */ {"merge-two-sides-mode", "Merge Two Sides Mode", S, NONE, List(gMergeImageMode_list), T("Merge Horizontally"), SEL | ADV, F_(MERGE_TWO_SIDES), CondMergeMode, nullptr},
  /* 93 */ {nullptr, "Background processing", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 94 */ {"background-processing", "Background processing", S, NONE, List(gBGProcessMode_list), T("None"), SEL | ADV, F_(BG_PROCESS), CondBgProcess, nullptr},
  /* 95 */ {"background-processing-sensitivity", "Sensitivity", I, NONE, Range(&Kestova_Device::bg_process_sensitivity_range), W(0), SEL | ADV, F_(BG_PROCESS), CondBgProcessValue, nullptr},
  /* 96 */ {"background-processing-setting", "Mode", S, NONE, List(gBGProcessModeSettingType1_list), T("Auto"), SEL | ADV, F_(BG_PROCESS), CondBgProcessValue, nullptr},
  /* 97 */ {"background-processing-fillcolor-gray", "Gray", I, NONE, Range(&Kestova_Device::bg_process_fillcolor_gray_range), W(255), SEL | ADV, F_(BG_PROCESS), CondBgProcessValue, nullptr},
  /* 98 */ {"background-processing-fillcolor-r", "Red", I, NONE, Range(&Kestova_Device::bg_process_fillcolor_r_range), W(255), SEL | ADV, F_(BG_PROCESS), CondBgProcessValue, nullptr},
  /* 99 */ {"background-processing-fillcolor-g", "Green", I, NONE, Range(&Kestova_Device::bg_process_fillcolor_g_range), W(255), SEL | ADV, F_(BG_PROCESS), CondBgProcessValue, nullptr},
  /* 100 */ {"background-processing-fillcolor-b", "Blue", I, NONE, Range(&Kestova_Device::bg_process_fillcolor_b_range), W(255), SEL | ADV, F_(BG_PROCESS), CondBgProcessValue, nullptr},
  /* 101 */ {nullptr, "Patch Code", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 102 */ {"patch-code-detection", "Patch Code Detection", B, NONE, None(), W(0), SEL | ADV, F_(PATCH_CODE_DETECTION), nullptr, nullptr},
  /* 103 */ {nullptr, "Document Type", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 104 */ {"gray_doc_type", "Gray", S, NONE, List(gGrayImageMode_list), T("Document"), SEL, F_(GRAYSCALE), CondGrayOnly, nullptr},
  /* 105 */ {"gray_doc_threshold", "Threshold", I, NONE, Range(&Kestova_Device::gray_doc_threshold_range), W(230), SEL, F_(GRAYSCALE), CondGrayOnly, nullptr},
  /* 106 */ {"binarization", "Binarization", S, NONE, List(gBinarization_list), T("Dynamic Threshold"), SEL, F_(BINARIZATION), CondBwOnly, nullptr},
  /* 107 */ {"binarization-value", "Sensitivity", I, NONE, Range(&Kestova_Device::binarization_sensitivity_threshold_range), W(20), SEL, F_(BINARIZATION), CondBwOnly, nullptr},
  /* 108 */ {"binarization-brightness", "Brightness", FX, PCT, Static(&percentage_range), W(0), SEL, F_(BINARIZATION), CondBwOnly, nullptr},
  /* 109 */ {nullptr, "Cache", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 110 */ {"cachemode", "Mode", S, NONE, List(gCacheMode_list), T("Memory Size"), SEL | ADV, nullptr, nullptr, nullptr},
  /* 111 */ {"cachemode-use-default", "Default", B, NONE, None(), W(1), SEL | ADV, nullptr, nullptr, nullptr},
  /* 112 */ {"cachemode-value", "Memory Size", I, NONE, Range(&Kestova_Device::cache_mode_setting_2_range), W(1), SEL | ADV, nullptr, CondCacheSize, nullptr},
  /* 113 */ {nullptr, "Extra Scan Settings", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 114 */ {"eject-paper-opposite-side", "Eject paper to opposite side", B, NONE, None(), W(0), SEL | INACT, nullptr, CondEjectOpposite, nullptr},
  /* 115 */ {"stop-eject-after-scan-length", "Stop eject paper after scan length", B, NONE, None(), W(0), SEL | INACT, nullptr, CondStopEject, nullptr},
  /* 116 */ {"eject-paper", "Eject paper", BTN, NONE, None(), NoDefault(), SEL | INACT, nullptr, CondStopEject, nullptr},
  /* 117 */ {nullptr, "Feeding", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 118 */ {"prefeed", "Pre-Feed", B, NONE, None(), W(0), SEL | INACT, nullptr, CondPrefeed, nullptr},
  /* 119 */ {"prefeed-time", "Pre-Feed time (seconds)", FX, NONE, Range(&Kestova_Device::prefeed_time_range), F(2.0), SEL | INACT, nullptr, CondPrefeed, nullptr},
  /* 120 */ {nullptr, "Multi-Stream", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 121 */ {"multistream-list", "Multi-Stream List", S, NONE, List(gColorMultistream_list), T("No Multi-Stream"), SEL | ADV, F_(MULTISTREAM), nullptr, nullptr},
  /* 122 */ {nullptr, "Color Match", G, NONE, None(), NoDefault(), ADV, nullptr, nullptr, nullptr},
  /* 123 */ {"color-match-type", "Color Match", S, NONE, List(gColorMatch_list), T("Document"), SEL | ADV, nullptr, CondColorMatch, nullptr},
  /* 124 */ {nullptr, "Auto Color Detection", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 125 */ {"auto-color-front-noncolor-mode", "Front Page Non Color Output Mode", S, NONE, List(gAutoColorNonColorMode_list), T("BW"), RO, nullptr, nullptr, nullptr},
  /* 126 */ {"auto-color-front-sensitivity", "Front Page Auto Color Sensitivity", I, NONE, Range(&Kestova_Device::auto_color_sensitivity_range), W(37), RO, nullptr, nullptr, nullptr},
  /* 127 */ {"auto-color-front-mode", "Front Page Auto Color Mode", S, NONE, List(gAutoColorMode_list), T("Normal"), RO, nullptr, nullptr, nullptr},
  /* 128 */ {"auto-color-back-noncolor-mode", "Back Page Non Color Output Mode", S, NONE, List(gAutoColorNonColorMode_list), T("BW"), RO, nullptr, nullptr, nullptr},
  /* 129 */ {"auto-color-back-sensitivity", "Back Page Auto Color Sensitivity", I, NONE, Range(&Kestova_Device::auto_color_sensitivity_range), W(37), RO, nullptr, nullptr, nullptr},
  /* 130 */ {"auto-color-back-mode", "Back Page Auto Color Mode", S, NONE, List(gAutoColorMode_list), T("Normal"), RO, nullptr, nullptr, nullptr},
  /* 131 */ {nullptr, "Advanced Scan Source Setting", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 132 */ {"auto-scan-source-setting", "Auto Scan Source Setting", S, NONE, List(gAutoScanSourceSetting_list), T("ADF Duplex"), SEL, nullptr, CondAutoScanSource, nullptr},
  /* 133 */ {nullptr, "Flip Side Rotation", G, NONE, None(), NoDefault(), 0, nullptr, nullptr, nullptr},
  /* 134 */ {"flip-side-rotation", "Flip Side Rotation", S, NONE, List(gFlipSideRotationMode_list), T("Book"), SEL, nullptr, CondFlipSide, nullptr},
};
#undef F_

const char kGammaDescIntensity[] =
    "Gamma-correction table.  In color mode this option equally affects the red, green, and blue channels "
    "simultaneously (i.e., it is an intensity gamma table).";
// In the order of the gamma options, since BuildRow indexes this array and s->gamma_table with the
// same offset from OPT_GAMMA_VECTOR.
const char* const kGammaDescriptions[4] = {kGammaDescIntensity, "Gamma-correction table for the red band.",
                                           "Gamma-correction table for the green band.",
                                           "Gamma-correction table for the blue band."};

// The cast is needed because C++ does not convert char** to const char** by itself. The strings
// still belong to the device; the descriptor just points at them.
SANE_String_Const* ResolveDeviceList(Kestova_Device* dev, DeviceList which) {
  switch (which) {
    case DeviceList::Colors: return const_cast<SANE_String_Const*>(dev->color_list);
    case DeviceList::Sources: return const_cast<SANE_String_Const*>(dev->source_list);
    case DeviceList::Ultrasonic: return const_cast<SANE_String_Const*>(dev->ultrasonic_status_list);
    case DeviceList::AdditionalLength:
      return const_cast<SANE_String_Const*>(dev->additional_length_detection_status_list);
    case DeviceList::PowerSaving: return const_cast<SANE_String_Const*>(dev->powersaving_status_list);
    case DeviceList::PowerOff: return const_cast<SANE_String_Const*>(dev->poweroff_status_list);
    case DeviceList::None: break;
  }
  return nullptr;
}

// Strings, buttons and groups get 0. A string's real size comes later, from its list or from
// SetInfoText, and a gamma table sets its own.
SANE_Int ValueSize(SANE_Value_Type type) {
  return (type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED) ? sizeof(SANE_Word) : 0;
}

// Order matters inside: the constraint is set first, then the list cut, then the default stored,
// which may be rounded to the constraint's step, and last the string size measured on the cut
// list.
void BuildRow(Kestova_Scanner* s, int index) {
  const OptionRow& row = kOptionTable[index];
  SANE_Option_Descriptor& o = s->opt[index];
  // Groups have no name in the table; a frontend gets an empty string instead of a null pointer.
  o.name = row.name ? row.name : "";
  o.title = row.title;
  o.desc = row.type == SANE_TYPE_GROUP ? "" : row.title;
  o.type = row.type;
  o.unit = row.unit;
  o.size = ValueSize(row.type);
  o.cap = row.cap;
  o.constraint_type = SANE_CONSTRAINT_NONE;
  if (row.constraint.device_range) {
    o.constraint_type = SANE_CONSTRAINT_RANGE;
    // The address of the range, not a copy, so code that changes the device's range changes what
    // the frontend sees.
    o.constraint.range = &(s->hw->*row.constraint.device_range);
  } else if (row.constraint.static_range) {
    o.constraint_type = SANE_CONSTRAINT_RANGE;
    o.constraint.range = row.constraint.static_range;
  } else if (row.constraint.list || row.constraint.device_list != DeviceList::None) {
    SANE_String_Const* list = row.constraint.list ? row.constraint.list : ResolveDeviceList(s->hw, row.constraint.device_list);
    o.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    o.constraint.string_list = list;
  }
  // List cuts happen before the option's size and value are taken.
  for (const ListCut& c : kListCuts)
    if (c.option == index) c.cut(s);
  switch (row.def.kind) {
    case DefaultKind::Word: s->val[index].w = static_cast<SANE_Word>(row.def.number); break;
    case DefaultKind::Fixed:
      // A default on the option's own step: a frontend setting it back hears of no rounding.
      s->val[index].w = SANE_FIX(row.def.number);
      // For the pre-feed time, 2.0 s is 131072. The range starts at 32768 with step 6553, so the
      // nearest step is the fifteenth and the stored value becomes 131063.
      if (o.constraint_type == SANE_CONSTRAINT_RANGE) s->val[index].w = OnRangeStep(s->val[index].w, *o.constraint.range);
      break;
    case DefaultKind::Text: SetStringValue(s, index, row.def.text); break;
    case DefaultKind::Gamma:
      // Overrides the single word from ValueSize, as the value is a table of 256 words.
      o.size = 256 * sizeof(SANE_Word);
      o.desc = kGammaDescriptions[index - OPT_GAMMA_VECTOR];
      // Points at an array inside the handle. It is not heap memory, and FreeOptionValues leaves
      // it alone because the type is not a string.
      s->val[index].wa = s->gamma_table[index - OPT_GAMMA_VECTOR];
      break;
    case DefaultKind::None: break;
  }
  // Covers the longest entry and its terminator, so that any value from the list fits a frontend's
  // buffer.
  if (o.constraint_type == SANE_CONSTRAINT_STRING_LIST) o.size = static_cast<SANE_Int>(max_string_size(o.constraint.string_list));
}

// The gate follows the condition because a condition may switch capability bits on, and a closed
// feature has to win. The handler comes last and runs even for a closed row, so it sees the final
// capabilities.
void ApplyRowCondition(Kestova_Scanner* s, int index) {
  const OptionRow& row = kOptionTable[index];
  if (row.condition) row.condition(s, index);
  if (row.gate && !*row.gate) s->opt[index].cap = SANE_CAP_INACTIVE;
  if (row.after) row.after(s);
}

}  // namespace

// On the flat interface, bit 0x4 counts as a feeder unless both 0x100 and 0x200 are set with it:
// 0x104 passes through the last test, while 0x304 fails both. Bits 0x10 and 0x40 are enough by
// themselves.
bool DeviceHasAdf(const Kestova_Scanner* s) {
  if (g_bNewKsApi) return (s->newAbility.ScanMethod & 0x10) || (s->newAbility.ScanMethod & 0xA0);
  const unsigned m = s->ability_ex.ScanMethod;
  return (m & 0x50) || (m & 0x104) == 0x4 || (m & 0x204) == 0x4;
}

// The same bit value is looked up in different words: the device type on the newer interface, the
// scan method on the flat one.
bool DeviceIsDuplex(const Kestova_Scanner* s) {
  return g_bNewKsApi ? (s->newAbility.DeviceType & 0x4) != 0 : (s->ability_ex.ScanMethod & 0x4) != 0;
}

// Either bit of 0xA0 is enough. As with duplex, the newer interface is asked for its device type.
bool DeviceHasFlatbed(const Kestova_Scanner* s) {
  return g_bNewKsApi ? (s->newAbility.DeviceType & 0xA0) != 0 : (s->ability_ex.ScanMethod & 0xA0) != 0;
}

SANE_Word AvailableMemoryMiB() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell; 1 is then the smallest size the cache range allows.
  if (pages <= 0 || page_size <= 0) return 1;
  // Widened before the multiplication, so a 32-bit long does not overflow. With 500000 free pages
  // of 4096 bytes the result is 1953 MiB.
  const int64_t mib = static_cast<int64_t>(pages) * page_size / 1048576;
  // The range must keep its minimum of 1 and fit a word.
  if (mib < 1) return 1;
  return mib > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<SANE_Word>(mib);
}

namespace {
// A crop adjustment from -25.4 mm to the edge's overscan, both ends on the
// 0.01 mm step through 0 (the default), inside what the device allows.
SANE_Range CropAdjustRange(SANE_Word overscan) {
  // -25.4 mm is -1664614, which moves toward zero to -1664355, or 2541 steps of 655 below 0.
  // Rounding away from zero would offer a value just beyond the limit.
  return {StepToward(SANE_FIX(-25.4), kMmStep), StepToward(overscan, kMmStep), kMmStep};
}
}  // namespace

// Needs the device's ability data, source list and overscan ranges to be filled in already. It has
// to run before InitSANEOptions, and a later run would undo range limits set there, such as the
// power-off minimum.
void InitDeviceRanges(Kestova_Scanner* s) {
  Kestova_Device* d = s->hw;
  const WORD optical = g_bNewKsApi ? s->newAbility.OpticalRes : s->ability_ex.OpticalRes;
  // Offers up to twice the optical resolution: a 600 dpi sensor gives 75 to 1200.
  d->dpi_range = {75, 2 * optical, 1};
  // The same source that CondSource makes the default, so the scan area limits match the source
  // the table starts with.
  const int first_source = d->source_list[0] ? d->source_list_num[0] : KS_NORMAL;
  d->x_range = {0, SourceMaxWidth(s, first_source), 655};
  d->y_range = {0, SourceMaxLength(s, first_source), 655};
  d->powersavingtime_range = {1, 240, 1};
  d->powerofftime_range = {1, 480, 1};
  d->crop_adj_top_range = CropAdjustRange(d->overscan_top_range.max);
  d->crop_adj_bottom_range = CropAdjustRange(d->overscan_bottom_range.max);
  d->crop_adj_left_range = CropAdjustRange(d->overscan_left_range.max);
  d->crop_adj_right_range = CropAdjustRange(d->overscan_right_range.max);
  // Starts as the single value 0, which is also the option's default.
  d->additional_length_detection_range = {0, 0, 655};
  d->multifeed_ask_mode_range = {0, 3, 1};
  // A tenth is 6553 in fixed point, so the maximum of 1000 moves down to 65530000, a whole number
  // of tenths that is just under 1000 KB. The minimum is one step, which puts the values on
  // multiples of it.
  d->blank_page_removal_image_size_range = {SANE_FIX(0.1), StepToward(SANE_FIX(1000), SANE_FIX(0.1)), SANE_FIX(0.1)};
  d->adv_color_dropout_threshold_range = {0, 20, 1};
  d->color_dropout_custom_color_r_range = {0, 255, 1};
  d->color_dropout_custom_color_g_range = {0, 255, 1};
  d->color_dropout_custom_color_b_range = {0, 255, 1};
  d->despeckle_ratio_range = {1, 30, 1};
  d->despeckle_dots_range = {0, 8, 1};
  d->form_line_removal_line_length_range = {10, 2500, 1};
  // A starting value; InitSANEOptions ends with OnScanSizeChange, which sets the maximum.
  d->edge_cleanup_range = {1, 1, 1};
  d->bg_process_sensitivity_range = {0, 4, 1};
  d->bg_process_fillcolor_gray_range = {0, 255, 1};
  d->bg_process_fillcolor_r_range = {0, 255, 1};
  d->bg_process_fillcolor_g_range = {0, 255, 1};
  d->bg_process_fillcolor_b_range = {0, 255, 1};
  d->gray_doc_threshold_range = {0, 255, 1};
  d->binarization_sensitivity_threshold_range = {1, 30, 1};
  // The maximum is a starting value as well, replaced by CondCacheSize with the free memory.
  d->cache_mode_setting_2_range = {1, 1, 1};
  d->prefeed_time_range = {SANE_FIX(0.5), SANE_FIX(5.0), SANE_FIX(0.1)};
  d->auto_color_sensitivity_range = {1, 99, 1};
}

// Change handlers switch capability bits by option number and may turn on a row whose feature is
// off. This closes such rows again and leaves values untouched.
void ReapplyFeatureGates(Kestova_Scanner* s) {
  for (int i = 0; i < NUM_OPTIONS; ++i)
    if (kOptionTable[i].gate && !*kOptionTable[i].gate) s->opt[i].cap = SANE_CAP_INACTIVE;
}

// Goes by the descriptor types of the previous build. On a zeroed handle the type reads as BOOL,
// so nothing is freed. Clearing the pointer makes a second call harmless.
void FreeOptionValues(Kestova_Scanner* s) {
  for (int i = 0; i < NUM_OPTIONS; ++i) {
    if (s->opt[i].type == SANE_TYPE_STRING) {
      std::free(s->val[i].s);
      s->val[i].s = nullptr;
    }
  }
}

// Can be called again on a built handle, which puts options back to their defaults and to the
// device's stored data. The first call needs opt and val zeroed, or FreeOptionValues would act on
// random pointers.
KsStatus InitSANEOptions(Kestova_Scanner* s) {
  DBG(3, "=>InitSANEOptions()\n");
  FreeOptionValues(s);
  // Clearing has to follow the free, since it wipes both the types and the string pointers. It is
  // needed before the build because SetStringValue frees whatever pointer it finds in the slot.
  std::memset(s->opt, 0, sizeof s->opt);
  std::memset(s->val, 0, sizeof s->val);
  // Building and conditioning go row by row, not in two passes, so a condition can rely on the
  // rows before it and not on those after it.
  for (int i = 0; i < NUM_OPTIONS; ++i) {
    BuildRow(s, i);
    ApplyRowCondition(s, i);
  }
  OnScanSizeChange(s);  // the edge-cleanup maximum from the scan area
  DBG(3, "<=InitSANEOptions()\n");
  return SANE_STATUS_GOOD;
}
