// Conversion of the prepared image into one owed output type.
#ifndef KS_CONVERT_IMAGE_FORMAT_H
#define KS_CONVERT_IMAGE_FORMAT_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Bits of the owed outputs (bRemainOutputMode).
enum : BYTE { KS_OUTPUT_BW = 0x01, KS_OUTPUT_GRAY = 0x02, KS_OUTPUT_COLOR = 0x04 };

// The output made next from the owed set: colour, then grey, then
// black-and-white; 0 when none is owed.
BYTE FirstOwedOutput(BYTE owed);

// Makes the first owed type of bDestMode from the current image, with the
// edge processing and, for black-and-white, the final inversion.
KsStatus ConvertImageFormat(Kestova_Scanner* s, BYTE bDestMode);

#endif
