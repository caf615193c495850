/*
 * Reads single option values from the handle and converts them for the job start.
 */
#include "option_reading.h"

#include <cmath>

#include "options/string_lists.h"

int ListEntry(const Kestova_Scanner* s, int option, const SANE_String_Const* list) {
  const char* value = s->val[option].s;
  return value ? StringListIndex(list, value) : -1;
}

bool IsOn(const Kestova_Scanner* s, int option) { return s->val[option].w != 0; }

bool ActiveAndSettable(const Kestova_Scanner* s, int option) {
  const SANE_Int cap = s->opt[option].cap;
  return !(cap & SANE_CAP_INACTIVE) && (cap & SANE_CAP_SOFT_SELECT);
}

int16_t MillimetresToPixels(SANE_Word mm_fixed, WORD resolution) {
  // Fixed point holds 25.4 mm as about 25.39999. Without the rounding, 300 dpi would give 299
  // pixels after truncation instead of 300.
  const double mm = std::round(SANE_UNFIX(mm_fixed) * 1000.0) / 1000.0;
  return static_cast<int16_t>(std::trunc(mm / 25.4 * resolution));
}
