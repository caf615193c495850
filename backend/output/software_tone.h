// Tone and orientation steps done on the output image in software: the
// gamma tables the device was not given, mirroring and inversion.
#ifndef KS_SOFTWARE_TONE_H
#define KS_SOFTWARE_TONE_H

#include "device/scanner_handle.h"
#include "imageops/byte_table.h"

// Applies the kept gamma tables when the device scanned with identity tables.
// first_curve, when given, is a byte table that an earlier step left to this
// pass: every byte goes through it before the gamma table, in the same pass.
// leave_to_read: when nothing but sane_read touches the image after this
// pass, the tables are left for the read to apply as it copies the image
// out (owed_tables.h) instead of going over the page here.
void ApplySoftwareGamma(Kestova_Scanner* s, const ByteTable* first_curve = nullptr, bool leave_to_read = false);
// Mirrors and inverts the image as the options ask.
void ApplyMirrorAndInvert(Kestova_Scanner* s);

#endif
