/*
 * Holds one constant table that ties feature bits to function names and gives it out in two forms:
 * the rows themselves, and a mask of the bits whose rows are on. Both read the same rows, so an
 * edit to the table reaches both.
 */
#include "feature_table.h"

#include "imaging_interface.h"

namespace {
// A row is on only when its exported function does the whole feature.
const ImagingFeature kFeatures[] = {
    {PV_FEATURE_GRAYSCALE, "GrayQuality", true},
    {PV_FEATURE_CROP_DESKEW, "DeskewCrop", true},
    {PV_FEATURE_ADV_COLORDROPOUT, "AdvColorDrop", true},
    {PV_FEATURE_EDGE_CLEANUP, "EdgeCleanup", true},
    {PV_FEATURE_AUTO_COLOR_DETECTION, "AutoColorDetection", true},
    {PV_FEATURE_BLANKPAGE_REMOVAL, "BlankPageDetection", true},
    {PV_FEATURE_AUTO_ORIENTATION, "AutoOrientation", true},
    {PV_FEATURE_PUNCH_HOLE_REMOVAL, "PunchHoleRemoval", true},
    {PV_FEATURE_DESPECKLE, "DoDespeckle", true},
    {PV_FEATURE_BG_PROCESS, "BackgroundProcess", true},
    {PV_FEATURE_BG_COLOR_SETTING, "SwitchBackground", true},
    {PV_FEATURE_MERGE_TWO_SIDES, "Merge2Side", true},
    {PV_FEATURE_BINARIZATION, "lThreshold", true},
    {PV_FEATURE_MULTISTREAM, "GrayQuality", true},
    {PV_FEATURE_COLOR_REGISTRATION, "ColorRegistration", true},
    {PV_FEATURE_PATCH_CODE_DETECTION, "PatchCode", true},
    {PV_FEATURE_ADV_COLORDROPOUT_2, "AdvColorDrop2", true},
    {PV_FEATURE_FORM_LINE_REMOVAL, "FormLinesRemoval", true},
    {PV_FEATURE_BOOK_SCAN_CORRECTION, "BookScanCorrection", true},
};
}  // namespace

// The rows have static storage: the pointer stays valid and must not be freed. count must point to
// writable storage.
const ImagingFeature* ImagingFeatures(size_t* count) {
  *count = sizeof kFeatures / sizeof kFeatures[0];
  return kFeatures;
}

uint32_t SupportedFunctionsMask() {
  uint32_t mask = 0;
  // Bits are joined by OR, so row order does not matter; a row that is off adds nothing.
  for (const ImagingFeature& f : kFeatures)
    if (f.served) mask |= f.bit;
  return mask;
}
