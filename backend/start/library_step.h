// What every image-library step of the page preparation shares: the crop
// and orientation arguments, and taking the library's output image.
#ifndef KS_START_LIBRARY_STEP_H
#define KS_START_LIBRARY_STEP_H

#include "device/scanner_handle.h"
#include "nidata.h"
#include "pv/pv_wrappers.h"
#include "status/status_mapping.h"

struct CropArguments {
  BYTE bRotate;
  BYTE bAOMode;
  AdjCrop margins;
  int bEnableBadPixelRemoval;
};

// Automatic orientation by the library: offered, chosen and not done by the device.
bool AutoOrientationApplies(const Kestova_Scanner* s);
BYTE AutoOrientationMode(const Kestova_Scanner* s);
// The crop margins in pixels at `resolution` and the orientation selector.
CropArguments CropArgumentsFor(const Kestova_Scanner* s, WORD resolution);
// Sets *info from the output description of a library call.
void ImageInfoFromNiData(const NIDATA& ni, Image_Info* info);
// After a library call that returned 0: an output image other than the
// input goes into dest (the library's copy is released), and *info follows
// the output description. A non-GOOD result is the buffer growth failing.
KsStatus TakeLibraryImage(Kestova_Scanner* s, const BYTE* in, BYTE* out, BUFFER* dest, NIDATA* ni, Image_Info* info);

// PV_DeskewCrop on the image in `buf` (geometry s->imageInfo), its output
// replacing it. *detail is the library's detail code, 0 when the library
// said no (the image then stays as it is).
KsStatus DeskewCropInto(Kestova_Scanner* s, BUFFER* buf, int flatbed_multi_crop, long* detail);

#endif
