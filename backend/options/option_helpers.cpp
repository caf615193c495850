/*
 * Supplies the basic operations the option table is built on. Device name lists are filled from
 * the front and end at the first null entry, with a parallel array holding the number of each
 * name, so lookups turn a frontend's string into a mode number. The output predicates combine the
 * multi-stream settings with the colour mode, and the capability switches flip one bit without
 * touching the others. The remaining helpers put numbers on an option's step and manage the heap
 * copies behind string values.
 */
#include "option_helpers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend_export.h"
#include "sanei/sanei_debug.h"

namespace {

// Stores name and number in the first free slot; 10 (no memory) when full.
SANE_Status AddToList(SANE_String* names, SANE_Int* numbers, int slots, SANE_Int mode, const char* name) {
  // The number is stored after the copy succeeded, so a failed strdup leaves the slot free and the
  // list still ends there.
  for (int i = 0; i < slots; ++i) {
    if (names[i]) continue;
    names[i] = strdup(name);
    if (!names[i]) return SANE_STATUS_NO_MEM;
    numbers[i] = mode;
    return SANE_STATUS_GOOD;
  }
  return SANE_STATUS_NO_MEM;
}

// The third entry stays null as the terminator that list walks such as max_string_size need. Old
// entries are freed first, so a repeated call does not leak; they must be heap strings or null.
void FillDisableEnable(SANE_String list[3]) {
  for (int i = 0; i < 3; ++i) {
    std::free(list[i]);
    list[i] = nullptr;
  }
  list[0] = strdup("Disable");
  list[1] = strdup("Enable");
}

}  // namespace

SANE_Status add_color_mode(Kestova_Device* dev, SANE_Int mode, const char* name) {
  DBG(3, "add_color_mode: %d %s\n", mode, name);
  SANE_Status st = AddToList(dev->color_list, dev->color_list_num, 4, mode, name);
  if (st != SANE_STATUS_GOOD) DBG(1, "add_color_mode: failed\n");
  return st;
}

SANE_Status add_source_mode(Kestova_Device* dev, SANE_Int mode, const char* name) {
  return AddToList(dev->source_list, dev->source_list_num, 7, mode, name);
}

// An unknown or null name falls back to KS_NORMAL, which a caller cannot tell from a real match.
SANE_Int match_source_mode(Kestova_Device* dev, const char* name) {
  DBG(3, "match_source_mode: \"%s\"\n", name ? name : "");
  for (int i = 0; i < 7 && dev->source_list[i]; ++i) {
    if (name && std::strcmp(dev->source_list[i], name) == 0) {
      DBG(3, "match_source_mode: found at %d mode: %d\n", i, dev->source_list_num[i]);
      return dev->source_list_num[i];
    }
  }
  DBG(3, "match_source_mode: source mode invalid\n");
  return KS_NORMAL;
}

// Falls back to grey for a name that is not in the list.
SANE_Int match_color_mode(Kestova_Device* dev, const char* name) {
  for (int i = 0; i < 4 && dev->color_list[i]; ++i)
    if (name && std::strcmp(dev->color_list[i], name) == 0) return dev->color_list_num[i];
  return KS_GRAYSCALE;
}

// The terminating zero is counted, as SANE expects of a string option's size: "Disable" and
// "Enable" give 8. A null or empty list gives 0.
size_t max_string_size(const SANE_String_Const* list) {
  size_t max = 0;
  for (int i = 0; list && list[i]; ++i) {
    const size_t len = std::strlen(list[i]) + 1;
    if (len > max) max = len;
  }
  return max;
}

void Init_ultrasonic_status_list(Kestova_Device* dev) { FillDisableEnable(dev->ultrasonic_status_list); }
void Init_powersaving_status_list(Kestova_Device* dev) { FillDisableEnable(dev->powersaving_status_list); }
void Init_poweroff_status_list(Kestova_Device* dev) { FillDisableEnable(dev->poweroff_status_list); }

// A non-zero Multistream mask overrides the colour mode: 0xF0 covers colour, 0x0C grey and 0x03
// black and white. A mask of 0x05 thus has grey and black and white but no colour. Without a mask
// the test relies on the colour modes being numbered above KS_GRAYSCALE.
bool color_mode_has_color(Kestova_Scanner* s) {
  if (s->adv_setting.Multistream) return (s->adv_setting.Multistream & 0xF0) != 0;
  return s->c_mode > KS_GRAYSCALE;
}

// Tried in order: the mask, then the colour type, then the list mode. The mode is a parameter, so
// a caller can ask about one that is not current. With no mask and colour type 0, list mode 4
// yields grey and, in color_mode_has_bw, black and white too.
bool color_mode_has_gray(Kestova_Scanner* s, int c_mode) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  if (a.Multistream) return (a.Multistream & 0x0C) != 0;
  if (a.MultistreamColorType) {
    if (a.MultistreamColorType == 1) return c_mode == KS_GRAYSCALE || a.MultistreamListMode == 1;
    return c_mode == KS_GRAYSCALE;
  }
  return c_mode == KS_GRAYSCALE || a.MultistreamListMode == 2 || a.MultistreamListMode == 4;
}

bool color_mode_has_bw(Kestova_Scanner* s, int c_mode) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  if (a.Multistream) return (a.Multistream & 0x03) != 0;
  if (a.MultistreamColorType) {
    if (a.MultistreamColorType == 1) return c_mode == KS_THRESHOLDED || a.MultistreamListMode == 1;
    return c_mode == KS_THRESHOLDED;
  }
  return c_mode == KS_THRESHOLDED || a.MultistreamListMode == 3 || a.MultistreamListMode == 4;
}

extern "C" KS_EXPORT DWORD DWORD_max(DWORD a, DWORD b) { return a > b ? a : b; }

// Index of the last filled slot; an empty list and a list of one both give 0.
extern "C" KS_EXPORT int last_color_mode(Kestova_Device* dev) {
  if (!dev->color_list[1]) return 0;
  if (!dev->color_list[2]) return 1;
  if (!dev->color_list[3]) return 2;
  return 3;
}

void SetSettable(Kestova_Scanner* s, int option, bool settable) {
  if (settable) s->opt[option].cap |= SANE_CAP_SOFT_SELECT;
  else s->opt[option].cap &= ~SANE_CAP_SOFT_SELECT;
}

void SetActive(Kestova_Scanner* s, int option, bool active) {
  if (active) s->opt[option].cap &= ~SANE_CAP_INACTIVE;
  else s->opt[option].cap |= SANE_CAP_INACTIVE;
}

void SetSettableRange(Kestova_Scanner* s, int first, int last, bool settable) {
  for (int i = first; i <= last; ++i) SetSettable(s, i, settable);
}

void SetActiveRange(Kestova_Scanner* s, int first, int last, bool active) {
  for (int i = first; i <= last; ++i) SetActive(s, i, active);
}

// Integer division drops the remainder toward zero on both sides: with a step of 655, 1000 becomes
// 655 and -1000 becomes -655.
SANE_Word StepToward(SANE_Word v, SANE_Word quant) { return v / quant * quant; }

// With a step of 655, 1000 becomes 1310 and -1000 becomes -1310, while an exact multiple stays as
// it is.
SANE_Word StepAway(SANE_Word v, SANE_Word quant) {
  const SANE_Word down = StepToward(v, quant);
  if (down == v) return v;
  return v > 0 ? down + quant : down - quant;
}

// Steps are counted from min, not from 0. In a range 0 to 2000 with step 655, 1000 goes to 1310
// and 5000 to 1965, the last step below the maximum. The 64-bit difference cannot overflow. A
// quant of 0 returns v unchanged, without clamping it to the range.
SANE_Word OnRangeStep(SANE_Word v, const SANE_Range& r) {
  if (r.quant <= 0) return v;
  const int64_t steps = (static_cast<int64_t>(v) - r.min + r.quant / 2) / r.quant;
  const int64_t last = (static_cast<int64_t>(r.max) - r.min) / r.quant;
  return static_cast<SANE_Word>(r.min + std::clamp<int64_t>(steps, 0, last) * r.quant);
}

// The copy is made before the old string is freed, so value may point into the string being
// replaced. Null is stored as an empty string.
void SetStringValue(Kestova_Scanner* s, int option, const char* value) {
  char* copy = strdup(value ? value : "");
  if (!copy) return;  // keep the old value rather than lose it
  std::free(s->val[option].s);
  s->val[option].s = copy;
}

bool StringValueIs(const Kestova_Scanner* s, int option, const char* value) {
  return s->val[option].s && value && std::strcmp(s->val[option].s, value) == 0;
}
