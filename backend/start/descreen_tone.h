// The tone of a descreened page. The descreen blur averages a printed
// screen's dots into their mean, and the tone curve is not linear: applied
// after the blur, it lifts the averaged mid-tones, while without the blur it
// sees only the dots' own levels and keeps the page's mean. So where the
// page's one output gets the software tone tables, they go over the page
// just before the first blur, and the output steps leave them out.
#ifndef KS_START_DESCREEN_TONE_H
#define KS_START_DESCREEN_TONE_H

#include "device/scanner_handle.h"

// Before the descreen blur of a new page: applies the tone of the page's
// output when it may go there, and notes so in bToneBeforeBlur.
void ToneBeforeDescreenBlur(Kestova_Scanner* s);

#endif
