// Automatic colour detection: a page found not to be in colour is handed out
// as grey or black-and-white only.
#ifndef KS_AUTO_COLOR_DETECTION_H
#define KS_AUTO_COLOR_DETECTION_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Asks the image library whether the current image is in colour and sets the
// owed outputs by the answer; a non-GOOD status ends the job.
KsStatus DoAutoColorDetection(Kestova_Scanner* s);

#endif
