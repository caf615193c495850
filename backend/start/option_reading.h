// Reading option values the way the job start compares them: list entries
// by position, switches, and the active-and-settable test.
#ifndef KS_START_OPTION_READING_H
#define KS_START_OPTION_READING_H

#include <sane/sane.h>

#include "device/scanner_handle.h"

// Position of the string option's value in `list`, or -1.
int ListEntry(const Kestova_Scanner* s, int option, const SANE_String_Const* list);
// A bool option that is on.
bool IsOn(const Kestova_Scanner* s, int option);
// Neither inactive nor read-only.
bool ActiveAndSettable(const Kestova_Scanner* s, int option);
// Millimetres (SANE fixed point) to pixels at `resolution`: rounded to
// three decimals (half away from zero), truncated toward zero at the end.
int16_t MillimetresToPixels(SANE_Word mm_fixed, WORD resolution);

#endif
