// Helpers of the option table: device lists, output predicates and the
// capability switches the change handlers use.
#ifndef KS_OPTION_HELPERS_H
#define KS_OPTION_HELPERS_H

#include <sane/sane.h>

#include "device/scanner_handle.h"

SANE_Status add_color_mode(Kestova_Device* dev, SANE_Int mode, const char* name);
SANE_Status add_source_mode(Kestova_Device* dev, SANE_Int mode, const char* name);
SANE_Int match_source_mode(Kestova_Device* dev, const char* name);
SANE_Int match_color_mode(Kestova_Device* dev, const char* name);
size_t max_string_size(const SANE_String_Const* list);
void Init_ultrasonic_status_list(Kestova_Device* dev);
void Init_powersaving_status_list(Kestova_Device* dev);
void Init_poweroff_status_list(Kestova_Device* dev);

bool color_mode_has_color(Kestova_Scanner* s);
bool color_mode_has_gray(Kestova_Scanner* s, int c_mode);
bool color_mode_has_bw(Kestova_Scanner* s, int c_mode);

extern "C" DWORD DWORD_max(DWORD a, DWORD b);
extern "C" int last_color_mode(Kestova_Device* dev);

// Capability switches: settable/read-only is the soft-select bit,
// active/inactive the inactive bit.
void SetSettable(Kestova_Scanner* s, int option, bool settable);
void SetActive(Kestova_Scanner* s, int option, bool active);
void SetSettableRange(Kestova_Scanner* s, int first, int last, bool settable);
void SetActiveRange(Kestova_Scanner* s, int first, int last, bool active);

// Steps of ranged numbers. A value a frontend reads must lie on its
// option's step, or setting it back (scanimage sets the scan area on every
// scan) reports a rounding. The lengths' step is 0.01 mm as SANE_Fixed.
constexpr SANE_Word kMmStep = 655;
// v moved onto a multiple of quant (> 0): away from zero, or toward it.
SANE_Word StepAway(SANE_Word v, SANE_Word quant);
SANE_Word StepToward(SANE_Word v, SANE_Word quant);
// v moved onto the nearest step of the range inside it.
SANE_Word OnRangeStep(SANE_Word v, const SANE_Range& r);

// String values are heap copies; this replaces one.
void SetStringValue(Kestova_Scanner* s, int option, const char* value);
bool StringValueIs(const Kestova_Scanner* s, int option, const char* value);

#endif
