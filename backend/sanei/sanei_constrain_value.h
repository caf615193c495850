// Constraint checking of option values as SANE frontends expect it.
#ifndef KS_SANEI_CONSTRAIN_VALUE_H
#define KS_SANEI_CONSTRAIN_VALUE_H

#include <sane/sane.h>

// Ranges clamp and quantise (per element for arrays), word lists take the
// nearest listed value, string lists accept a listed string without regard
// to case and store the list's own spelling, booleans must be 0 or 1.
// Sets SANE_INFO_INEXACT in *info (when given) whenever the value changed.
SANE_Status sanei_constrain_value(const SANE_Option_Descriptor* opt, void* value, SANE_Word* info);

#endif
