// Human-readable text of a SANE status, as SANE frontends print it.
#ifndef KS_SANE_STRSTATUS_H
#define KS_SANE_STRSTATUS_H

#include <sane/sane.h>

extern "C" SANE_String_Const sane_strstatus(SANE_Status status);

#endif
