/*
 * Holds the choices offered by the text options as null-terminated global arrays, and finds,
 * counts, shortens and refills them. The constant texts are kept apart from the writable lists, so
 * a list cut for one device can be filled again later. Option handlers store list positions as
 * setting codes and compare some texts literally, so the order and spelling of entries matter
 * beyond display. The lists are shared by all handles in the process, and a cut affects each of
 * them.
 */
#include "string_lists.h"

#include <cstring>

namespace {

// The full contents of every list, in the lists' own order.
const char* const kColorDropout[] = {"No color dropout", "Red", "Green", "Blue", "Custom", "Auto"};
const char* const kAdvColorDropoutMode[] = {"Normal", "Quality"};
// OnMultistream translates these positions through a table of its own, so a new or moved entry
// needs the same change there.
const char* const kColorMultistream[] = {"No Multi-Stream", "Color + Gray", "Color + BW", "Color + Gray + BW"};
const char* const kGrayMultistream[] = {"No Multi-Stream", "Gray + BW"};
// Position 4 is addressed directly by the rotation handler and by RestoreStringLists, so "Auto
// Orientation" has to stay last.
const char* const kRotate[] = {"None", "90", "180", "270", "Auto Orientation"};
const char* const kBinarization[] = {"Dynamic Threshold", "Fixed Processing", "Halftone 1", "Halftone 2",
                                     "Halftone 3",        "Halftone 4",       "Halftone 5", "Halftone 6",
                                     "Halftone 7",        "Halftone 8",       "Diffusion"};
const char* const kGrayImageMode[] = {"Document", "Photo", "Normal"};
const char* const kCacheMode[] = {"None", "Page Number", "Memory Size"};
const char* const kAOMode[] = {"Quick", "Full text", "Complexity"};
const char* const kBGProcessMode[] = {"None", "Smooth", "Removal"};
const char* const kBgColor[] = {"No processing", "Black", "White"};
const char* const kBGProcessModeSettingType1[] = {"Auto", "Moire"};
const char* const kBGProcessModeSettingType2[] = {"Custom", "Auto"};
const char* const kColorMatch[] = {"None", "Document", "Photo", "Mix"};
const char* const kAutoColorNonColorMode[] = {"BW", "Gray"};
const char* const kAutoColorMode[] = {"Normal", "Ignore Paper Color"};
const char* const kSplitImageMode[] = {"None", "Horizontal", "Vertical"};
const char* const kAutoScanSourceSetting[] = {"ADF Duplex", "ADF Front"};
const char* const kFormLineRemovalMode[] = {"None", "Form", "Horizontal", "Vertical"};
const char* const kFilter[] = {"None", "Blur", "Sharpen"};
const char* const kMergeImageMode[] = {"Merge Horizontally", "Merge Vertically", "Merge Horizontally (Backside Flip)",
                                       "Merge Vertically (Backside Flip)"};
const char* const kFlipSideRotationMode[] = {"Book", "Fanfold"};
const char* const kEdgeCleanupColorMode[] = {"White", "Black"};
const char* const kStopScanAfterMultifeedMode[] = {"Stop", "Ask"};
const char* const kBlankPageRemovalMode[] = {"Threshold", "Image Size"};
const char* const kBgSetting[] = {"White Background", "Black Background", "Automatic"};
const char* const kUltrasonicSensitivity[] = {"Auto", "Low", "Medium", "High"};

// Ties a writable list to its constant texts. The count leaves out the closing null.
struct ListContents {
  SANE_String_Const* list;
  const char* const* entries;
  int count;
};

}  // namespace

// One slot more than the entries, all starting as null, gives each list its terminator before any
// text is filled in.
#define KS_DEFINE_LIST(name, n) SANE_String_Const name[(n) + 1] = {};
KS_STRING_LISTS(KS_DEFINE_LIST)
#undef KS_DEFINE_LIST

namespace {
// The counts are written by hand. One larger than the size in KS_STRING_LISTS would make the fill
// run past the array, and a smaller one would drop the last texts.
const ListContents kLists[] = {
    {gColorDropout_list, kColorDropout, 6},
    {gAdvColorDropoutMode_list, kAdvColorDropoutMode, 2},
    {gColorMultistream_list, kColorMultistream, 4},
    {gGrayMultistream_list, kGrayMultistream, 2},
    {gRotate_list, kRotate, 5},
    {gBinarization_list, kBinarization, 11},
    {gGrayImageMode_list, kGrayImageMode, 3},
    {gCacheMode_list, kCacheMode, 3},
    {gAOMode_list, kAOMode, 3},
    {gBGProcessMode_list, kBGProcessMode, 3},
    {gBgColor_list, kBgColor, 3},
    {gBGProcessModeSettingType1_list, kBGProcessModeSettingType1, 2},
    {gBGProcessModeSettingType2_list, kBGProcessModeSettingType2, 2},
    {gColorMatch_list, kColorMatch, 4},
    {gAutoColorNonColorMode_list, kAutoColorNonColorMode, 2},
    {gAutoColorMode_list, kAutoColorMode, 2},
    {gSplitImageMode_list, kSplitImageMode, 3},
    {gAutoScanSourceSetting_list, kAutoScanSourceSetting, 2},
    {gFormLineRemovalMode_list, kFormLineRemovalMode, 4},
    {gFilter_list, kFilter, 3},
    {gMergeImageMode_list, kMergeImageMode, 4},
    {gFlipSideRotationMode_list, kFlipSideRotationMode, 2},
    {gEdgeCleanupColorMode_list, kEdgeCleanupColorMode, 2},
    {gStopScanAfterMultifeedMode_list, kStopScanAfterMultifeedMode, 2},
    {gBlankPageRemovalMode_list, kBlankPageRemovalMode, 2},
    {gBgSetting_list, kBgSetting, 3},
    {gUltrasonicSensitivity_list, kUltrasonicSensitivity, 4},
};

// Fills the lists once at load, so that they hold their texts before any sane_init.
struct InitialFill {
  // Runs during static initialization. The table stands above the object in the same source, so it
  // is ready by then, and the terminators are already null.
  InitialFill() {
    for (const ListContents& c : kLists)
      for (int i = 0; i < c.count; ++i) c.list[i] = c.entries[i];
  }
} g_initialFill;
}  // namespace

void RestoreStringLists() {
  for (const ListContents& c : kLists) {
    if (c.list == gRotate_list) {
      // "90", "180" and "270" never change; the fifth entry comes back only
      // while it has not been cut.
      gRotate_list[0] = kRotate[0];
      if (gRotate_list[4]) gRotate_list[4] = kRotate[4];
      // Skips the general refill, which would bring "Auto Orientation" back even after it was cut.
      continue;
    }
    for (int i = 0; i < c.count; ++i) c.list[i] = c.entries[i];
    c.list[c.count] = nullptr;
  }
}

// Clears every entry from position keep to the end, not just the first, so that direct tests of a
// later slot also see null. Keeping 4 rotation entries removes "Auto Orientation"; keeping the
// full count changes nothing. A larger number would start reading beyond the terminator.
void CutStringList(SANE_String_Const* list, int keep) {
  for (int i = keep; list[i]; ++i) list[i] = nullptr;
}

// Compares exactly, including case, against what the list holds now, so an entry that was cut is
// no longer found. Returns -1 for that and for a null text; callers must check before using the
// result as an index.
int StringListIndex(const SANE_String_Const* list, const char* value) {
  if (!value) return -1;
  for (int i = 0; list[i]; ++i)
    if (std::strcmp(list[i], value) == 0) return i;
  return -1;
}

// Counts what is left after any cut, not the original size: the rotation list gives 5 in full and
// 4 without its last entry.
int StringListCount(const SANE_String_Const* list) {
  int n = 0;
  while (list[n]) ++n;
  return n;
}
