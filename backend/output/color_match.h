// Colour matching of 24-bit pages: the document tone curve, or a conversion
// through the device's ICC profile by the colour-management library.
#ifndef KS_COLOR_MATCH_H
#define KS_COLOR_MATCH_H

#include <cstddef>

#include "device/scanner_handle.h"
#include "imageops/byte_table.h"

enum { KS_COLOR_MATCH_NONE = 0, KS_COLOR_MATCH_DOCUMENT = 1, KS_COLOR_MATCH_PHOTO = 2, KS_COLOR_MATCH_MIX = 3 };

// Writes the profile path of `model` in the backend's subfolder of `folder`
// (with "R" before the extension for the rear side) into path; false when
// the model name could leave the profile folder or the path does not fit.
bool BuildIccProfilePath(char* path, size_t size, const char* folder, const char* model, bool rear);

// Applies colour matching `mode` to the current image; 0 when done, -1 when
// the conversion could not be set up. With deferred_curve given, the
// "Document" curve is not applied but handed back there, for a later pass
// that takes it together with its own table.
long DoColorMatch(Kestova_Scanner* s, int mode, const ByteTable** deferred_curve = nullptr);

#endif
