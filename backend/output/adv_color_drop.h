// The image library's advanced colour dropout into grey or black-and-white.
#ifndef KS_ADV_COLOR_DROP_H
#define KS_ADV_COLOR_DROP_H

#include "device/scanner_handle.h"

// The dropout settings of one output type.
struct DropoutSettings {
  BYTE ColorDropOut, AdvanceDropMode, FilterThreshold, RedDropValue, GreenDropValue, BlueDropValue;
};
DropoutSettings GrayDropout(const Kestova_AdvancedSetting& a);
DropoutSettings BWDropout(const Kestova_AdvancedSetting& a);

// Drops the colour of the current image into `target_bpp` bits through the
// library; false when the library lacks it or the call failed (the image is
// then unchanged and the caller converts by itself).
bool AdvColorDropTo(Kestova_Scanner* s, BYTE target_bpp, const DropoutSettings& d);

#endif
