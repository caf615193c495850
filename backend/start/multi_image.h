// The further images of a flatbed multi-crop: fetched from the image
// library after the first, kept until later calls serve them.
#ifndef KS_START_MULTI_IMAGE_H
#define KS_START_MULTI_IMAGE_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Fetches `count` further images with the geometry of `current`. An image
// the library does not deliver is left out, so that the remaining count
// is what is really kept. A non-GOOD result is the lists not allocated.
KsStatus CollectMultipleImages(Kestova_Scanner* s, DWORD count, const Image_Info& current);
// Copies the next kept image into driver_buffer and raw_info; false when
// none is kept. *status is non-GOOD when the buffers could not grow.
bool ServeNextMultipleImage(Kestova_Scanner* s, KsStatus* status);
// Releases every kept image and both lists.
void FreeMultipleImages(Kestova_Scanner* s);

#endif
