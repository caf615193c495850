/*
 * Fits an option value, in place, to the constraint of its descriptor: a switch picks the helper
 * for a range, word list or string list, and the helper reports whether it altered the value.
 * Numbers are moved to an allowed value, while a string without a match is refused. Booleans are
 * checked after the switch, whatever their constraint type.
 */
#include "sanei_constrain_value.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool ConstrainToRange(const SANE_Range* range, SANE_Word* w) {
  const SANE_Word before = *w;
  // 64-bit arithmetic: max - min of a full-width range does not fit a word.
  int64_t v = *w;
  if (v < range->min) v = range->min;
  if (v > range->max) v = range->max;
  if (range->quant > 0) {
    // Adding half a quant rounds to the nearest step: for 0 to 100 with quant 40, 90 gives 110 /
    // 40 = 2 steps, so 80, while 100 gives 3 steps, 120, and is cut back to 100.
    int64_t steps = (v - range->min + range->quant / 2) / range->quant;
    v = range->min + steps * range->quant;
    // The maximum itself is a valid value even off the quantisation grid.
    if (v > range->max) v = range->max;
  }
  *w = static_cast<SANE_Word>(v);
  return *w != before;
}

bool ConstrainToWordList(const SANE_Word* list, SANE_Word* w) {
  // list[0] is the count of the values that follow.
  if (!list || list[0] <= 0) return false;
  int best = 1;
  for (int i = 1; i <= list[0]; ++i) {
    // The strict comparison keeps the earlier entry on a tie: with 100 and 200 listed, 150 becomes
    // 100.
    if (std::llabs(static_cast<long long>(list[i]) - *w) <
        std::llabs(static_cast<long long>(list[best]) - *w))
      best = i;
  }
  const bool changed = list[best] != *w;
  *w = list[best];
  return changed;
}

SANE_Status ConstrainToStringList(const SANE_String_Const* list, char* value, bool* changed) {
  *changed = false;
  if (!list) return SANE_STATUS_INVAL;
  for (const SANE_String_Const* e = list; *e; ++e)
    if (std::strcmp(*e, value) == 0) return SANE_STATUS_GOOD;
  // Runs only after the whole list had no exact match, so a valid value is not rewritten to an
  // earlier entry that differs in case.
  for (const SANE_String_Const* e = list; *e; ++e) {
    if (strcasecmp(*e, value) == 0) {
      // Same length, so the list's spelling fits the caller's buffer.
      std::memcpy(value, *e, std::strlen(*e));
      *changed = true;
      return SANE_STATUS_GOOD;
    }
  }
  return SANE_STATUS_INVAL;
}

}  // namespace

SANE_Status sanei_constrain_value(const SANE_Option_Descriptor* opt, void* value, SANE_Word* info) {
  if (!opt || !value) return SANE_STATUS_INVAL;
  bool changed = false;
  switch (opt->constraint_type) {
    case SANE_CONSTRAINT_RANGE: {
      if (opt->type != SANE_TYPE_INT && opt->type != SANE_TYPE_FIXED) break;
      SANE_Word* words = static_cast<SANE_Word*>(value);
      const size_t count = opt->size > 0 ? static_cast<size_t>(opt->size) / sizeof(SANE_Word) : 1;
      for (size_t i = 0; i < count; ++i) changed |= ConstrainToRange(opt->constraint.range, &words[i]);
      break;
    }
    case SANE_CONSTRAINT_WORD_LIST:
      changed = ConstrainToWordList(opt->constraint.word_list, static_cast<SANE_Word*>(value));
      break;
    case SANE_CONSTRAINT_STRING_LIST: {
      SANE_Status s = ConstrainToStringList(opt->constraint.string_list, static_cast<char*>(value), &changed);
      if (s != SANE_STATUS_GOOD) return s;
      break;
    }
    case SANE_CONSTRAINT_NONE:
      break;
  }
  if (opt->type == SANE_TYPE_BOOL) {
    SANE_Word b = *static_cast<SANE_Word*>(value);
    if (b != SANE_TRUE && b != SANE_FALSE) return SANE_STATUS_INVAL;
  }
  // ORed in, so that flags already set in *info stay.
  if (changed && info) *info |= SANE_INFO_INEXACT;
  return SANE_STATUS_GOOD;
}
