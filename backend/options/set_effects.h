// What setting an option does beyond storing its value (frontend option
// control). Each effect runs after the value is stored and may add
// information flags.
#ifndef KS_SET_EFFECTS_H
#define KS_SET_EFFECTS_H

#include <sane/sane.h>

#include "status/status_mapping.h"

#include "device/scanner_handle.h"

using SetEffect = KsStatus (*)(Kestova_Scanner* s, int option, SANE_Int* info);

struct SetEffectRow {
  int option;
  SetEffect effect;  // null: only stored
  SANE_Int info;     // flags reported after the effect
};

// The effect of an option, or null when the option is only stored.
const SetEffectRow* FindSetEffect(int option);

// Effects shared with the device-facing handlers.
KsStatus OnSourceModeChange(Kestova_Scanner* s, int option, SANE_Int* info);

#endif
