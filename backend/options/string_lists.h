// The backend's 27 string lists: NULL-terminated arrays in static storage.
// An entry's position is its number in the list's enumeration. Opening a
// device cuts entries from some lists; sane_init writes them back.
#ifndef KS_STRING_LISTS_H
#define KS_STRING_LISTS_H

#include <sane/sane.h>

#define KS_STRING_LISTS(X)                  \
  X(gColorDropout_list, 6)                  \
  X(gAdvColorDropoutMode_list, 2)           \
  X(gColorMultistream_list, 4)              \
  X(gGrayMultistream_list, 2)               \
  X(gRotate_list, 5)                        \
  X(gBinarization_list, 11)                 \
  X(gGrayImageMode_list, 3)                 \
  X(gCacheMode_list, 3)                     \
  X(gAOMode_list, 3)                        \
  X(gBGProcessMode_list, 3)                 \
  X(gBgColor_list, 3)                       \
  X(gBGProcessModeSettingType1_list, 2)     \
  X(gBGProcessModeSettingType2_list, 2)     \
  X(gColorMatch_list, 4)                    \
  X(gAutoColorNonColorMode_list, 2)         \
  X(gAutoColorMode_list, 2)                 \
  X(gSplitImageMode_list, 3)                \
  X(gAutoScanSourceSetting_list, 2)         \
  X(gFormLineRemovalMode_list, 4)           \
  X(gFilter_list, 3)                        \
  X(gMergeImageMode_list, 4)                \
  X(gFlipSideRotationMode_list, 2)          \
  X(gEdgeCleanupColorMode_list, 2)          \
  X(gStopScanAfterMultifeedMode_list, 2)    \
  X(gBlankPageRemovalMode_list, 2)          \
  X(gBgSetting_list, 3)                     \
  X(gUltrasonicSensitivity_list, 4)

#define KS_DECLARE_LIST(name, n) extern SANE_String_Const name[(n) + 1];
KS_STRING_LISTS(KS_DECLARE_LIST)
#undef KS_DECLARE_LIST

// Writes every list's entries again (sane_init). The rotation list's
// "Auto Orientation" entry is written only while it is still present.
void RestoreStringLists();

// Cuts a list after `keep` entries.
void CutStringList(SANE_String_Const* list, int keep);

// Index of `value` in the list (exact comparison), or -1.
int StringListIndex(const SANE_String_Const* list, const char* value);

// Number of entries before the terminator.
int StringListCount(const SANE_String_Const* list);

#endif
