// Tone and orientation steps done on the output image in software: the
// gamma tables the device was not given, mirroring and inversion.
#ifndef KS_SOFTWARE_TONE_H
#define KS_SOFTWARE_TONE_H

#include "device/scanner_handle.h"

// Applies the kept gamma tables when the device scanned with identity tables.
void ApplySoftwareGamma(Kestova_Scanner* s);
// Mirrors and inverts the image as the options ask.
void ApplyMirrorAndInvert(Kestova_Scanner* s);

#endif
