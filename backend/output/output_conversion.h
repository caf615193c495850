// Turning the prepared page into the image handed to the frontend.
#ifndef KS_OUTPUT_CONVERSION_H
#define KS_OUTPUT_CONVERSION_H

#include <sane/sane.h>

#include "device/scanner_handle.h"

// Converts the prepared image in ip_buffer into the next owed output and
// sets the frame parameters; a non-GOOD status has already ended the job.
SANE_Status ConvertOutputImage(Kestova_Scanner* s);
// Serves the second half of a split page without scanning.
SANE_Status ServeSecondSplitHalf(Kestova_Scanner* s);

#endif
