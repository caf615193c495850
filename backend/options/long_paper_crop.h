// Crop and deskew under long-paper scanning. A long page that the device
// sends as JPEG is assembled strip by strip, where nothing is cropped, and
// blank-page removal on a long page looks at it uncropped and leaves it so;
// the crop option then shows that it is out of play.
#ifndef KS_OPTIONS_LONG_PAPER_CROP_H
#define KS_OPTIONS_LONG_PAPER_CROP_H

#include "device/scanner_handle.h"

// The device (newer interface) sends its pages as JPEG.
bool DeviceSendsJpeg(const Kestova_Scanner* s);
// Long paper is on and, with these settings, no page is cropped.
bool LongPaperStopsCrop(const Kestova_Scanner* s);
// Crop and deskew (and its settings) inactive while LongPaperStopsCrop,
// active again as the crop option's own value says once it is not.
void ApplyLongPaperCropRule(Kestova_Scanner* s);

#endif
