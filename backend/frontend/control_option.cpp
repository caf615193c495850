// sane_get_option_descriptor and sane_control_option.
#include <cstdlib>
#include <cstring>

#include "backend_entry.h"
#include "backend_export.h"
#include "backend_state.h"
#include "entry_scope.h"
#include "device/scanner_handle.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "options/option_helpers.h"
#include "options/option_table.h"
#include "options/set_effects.h"
#include "sanei/sanei_constrain_value.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// Answers option calls from the descriptors and values in the handle, both indexed by option
// number. ControlOption refuses bad numbers, most sets during a scan and inactive options, then
// hands over to GetValue or SetValue. SetValue constrains the value, stores it, runs the option's
// effect and reapplies the feature gates, in that order. The control call runs in the entry lock;
// the descriptor call takes no lock.
bool IsValidOption(SANE_Int option) { return static_cast<unsigned>(option) < NUM_OPTIONS; }

// Option 48: the paper sensor, read afresh each time.
SANE_Word ReadAdfStatus() {
  // Stays 0 when the function pointer for the API in use is null, so the option still reads
  // successfully.
  BYTE status = 0;
  if (g_bNewKsApi) {
    if (KSSensorStatus) {
      LONG sensor = 0;
      const LONG ret = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &status, 0);
      DBG(3, "<=KSSensorStatus(), ret = %ld, ADFStatus = %d\n", ret, status);
    }
  } else if (GetADFStatus) {
    // A status with bit 0 set is reduced to exactly 1: 5 reads as 1.
    if (GetADFStatus(&status) && (status & 1)) status = 1;
  }
  return status;
}

KsStatus GetValue(Kestova_Scanner* s, SANE_Int option, void* value) {
  const SANE_Option_Descriptor& o = s->opt[option];
  if (option == OPT_GET_ADF_STATUS) {
    *static_cast<SANE_Word*>(value) = ReadAdfStatus();
    return SANE_STATUS_GOOD;
  }
  switch (o.type) {
    case SANE_TYPE_BOOL:
    case SANE_TYPE_FIXED:
    case SANE_TYPE_INT:
      // Size is in bytes. More than one word means an array behind `wa`: 1024 bytes copies 256
      // words, while 4 bytes reads the single word `w`.
      if (o.size > static_cast<SANE_Int>(sizeof(SANE_Word)))
        std::memcpy(value, s->val[option].wa, static_cast<size_t>(o.size));
      else
        *static_cast<SANE_Word*>(value) = s->val[option].w;
      break;
    case SANE_TYPE_STRING:
      if (s->val[option].s) {
        // The frontend's buffer holds opt.size bytes.
        std::strncpy(static_cast<char*>(value), s->val[option].s, static_cast<size_t>(o.size));
        // strncpy adds no terminator when the text fills the buffer: with size 8, "Grayscale"
        // would end unterminated, and this cuts it to "Graysca".
        if (o.size > 0) static_cast<char*>(value)[o.size - 1] = '\0';
      } else if (o.size > 0) {
        static_cast<char*>(value)[0] = '\0';
      }
      break;
    default:
      break;  // groups and buttons carry no value
  }
  return SANE_STATUS_GOOD;
}

// Called before the constraint, so the log shows what the frontend sent. Of an array only the
// first word is logged, and a fixed value appears as its raw 16.16 integer: 1.5 prints as 98304.
void LogIncomingValue(const SANE_Option_Descriptor& o, const void* value) {
  switch (o.type) {
    case SANE_TYPE_BOOL:
      DBG(3, *static_cast<const SANE_Word*>(value) ? "Type : SANE_TYPE_BOOL, val = [ SANE_TRUE ]\n"
                                                  : "Type : SANE_TYPE_BOOL, val = [ SANE_FALSE ]\n");
      break;
    case SANE_TYPE_INT: DBG(3, "Type : SANE_TYPE_INT, val = [ %d ]\n", *static_cast<const SANE_Word*>(value)); break;
    case SANE_TYPE_FIXED: DBG(3, "Type : SANE_TYPE_FIXED, val = [ %d ]\n", *static_cast<const SANE_Word*>(value)); break;
    case SANE_TYPE_STRING: DBG(3, "Type : SANE_TYPE_STRING, val = [ %s ]\n", static_cast<const char*>(value)); break;
    default: break;
  }
}

// Stores the (constrained) value; a string is bounded by the option size.
void StoreValue(Kestova_Scanner* s, SANE_Int option, const void* value) {
  const SANE_Option_Descriptor& o = s->opt[option];
  if (o.type == SANE_TYPE_STRING) {
    // Leaves room for the terminator, which calloc's zeroes supply: size 8 keeps at most 7
    // characters, and size 0 stores an empty string.
    const size_t max = o.size > 0 ? static_cast<size_t>(o.size) - 1 : 0;
    const char* text = static_cast<const char*>(value);
    char* copy = static_cast<char*>(std::calloc(max + 1, 1));
    if (!copy) return;
    std::memcpy(copy, text, strnlen(text, max));
    // Freed only once the copy exists, so a failed allocation keeps the old string.
    std::free(s->val[option].s);
    s->val[option].s = copy;
  } else if (o.size > static_cast<SANE_Int>(sizeof(SANE_Word))) {
    std::memcpy(s->val[option].wa, value, static_cast<size_t>(o.size));
  } else if (o.type != SANE_TYPE_BUTTON && o.type != SANE_TYPE_GROUP) {
    s->val[option].w = *static_cast<const SANE_Word*>(value);
  }
}

KsStatus SetValue(Kestova_Scanner* s, SANE_Int option, void* value, SANE_Int* info) {
  SANE_Option_Descriptor& o = s->opt[option];
  if (!(o.cap & SANE_CAP_SOFT_SELECT)) return SANE_STATUS_INVAL;
  if (o.type == SANE_TYPE_GROUP) return SANE_STATUS_INVAL;
  if (o.type != SANE_TYPE_BUTTON) {
    if (!value) return SANE_STATUS_INVAL;
    LogIncomingValue(o, value);
    // May round the value in the frontend's own buffer and flag that in `info`; what is stored
    // below is the adjusted value.
    const KsStatus st = sanei_constrain_value(&o, value, info);
    if (st != SANE_STATUS_GOOD) return st;
  }
  // Choosing the cache mode it already has changes nothing.
  if (option == OPT_CACHE_MODE && StringValueIs(s, option, static_cast<const char*>(value))) return SANE_STATUS_GOOD;
  StoreValue(s, option, value);
  KsStatus st = SANE_STATUS_GOOD;
  if (const SetEffectRow* row = FindSetEffect(option)) {
    // A local copy, so the effect can add flags without changing the shared table row, and has
    // somewhere to write when `info` is null. They are ORed in to keep what the constraint
    // reported: inexact (1) with reload options (2) gives 3.
    SANE_Int flags = row->info;
    if (row->effect) st = row->effect(s, option, &flags);
    if (info) *info |= flags;
  }
  // Also runs when the effect failed, because the new value is already stored by then.
  ReapplyFeatureGates(s);
  return st;
}

KsStatus ControlOption(Kestova_Scanner* s, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
  // Zeroed before any check, so a refused call reports no flags and SetValue can OR into it.
  if (info) *info = 0;
  if (!s || !IsValidOption(option)) {
    DBG(2, "=>sane_control_option(), option = %d\n", option);
    return SANE_STATUS_INVAL;
  }
  const SANE_Option_Descriptor& o = s->opt[option];
  DBG(2, action == SANE_ACTION_GET_VALUE ? "=>sane_control_option(), option = %d, name = %s, SANE_ACTION_GET_VALUE\n"
                                         : "=>sane_control_option(), option = %d, name = %s, SANE_ACTION_SET_VALUE\n",
      option, o.name ? o.name : "");
  if (s->scanning && action == SANE_ACTION_SET_VALUE) {
    if (option == OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS) {
      DBG(3, "It is scanning, but this option is in the whitelist.\n");
    } else if (option >= OPT_GAMMA_VECTOR && option <= OPT_GAMMA_VECTOR_B) {
      DBG(3, "It is scanning, but XSane is still doing this.\n");
      // Reports success but stores nothing: the gamma tables keep their values during a scan.
      return SANE_STATUS_GOOD;
    } else {
      DBG(3, "It is scanning. The value cannot be set.\n");
      return SANE_STATUS_DEVICE_BUSY;
    }
  }
  DBG(3, "Option Active : [ %s ]\n", (o.cap & SANE_CAP_INACTIVE) ? "FALSE" : "TRUE");
  DBG(3, "Option Settable : [ %s ]\n", (o.cap & SANE_CAP_SOFT_SELECT) ? "TRUE" : "FALSE");
  if (o.cap & SANE_CAP_INACTIVE) return SANE_STATUS_INVAL;
  if (action == SANE_ACTION_GET_VALUE) {
    if (!value && o.type != SANE_TYPE_GROUP && o.type != SANE_TYPE_BUTTON) return SANE_STATUS_INVAL;
    return GetValue(s, option, value);
  }
  if (action == SANE_ACTION_SET_VALUE) return SetValue(s, option, value, info);
  return SANE_STATUS_GOOD;
}

}  // namespace

extern "C" KS_EXPORT const SANE_Option_Descriptor* sane_kestova_ds_get_option_descriptor(SANE_Handle handle,
                                                                                        SANE_Int option) {
  DBG(2, "=>sane_get_option_descriptor()\n");
  Kestova_Scanner* s = static_cast<Kestova_Scanner*>(handle);
  if (!s || !IsValidOption(option)) {
    DBG(2, "<=sane_get_option_descriptor(), option = 0\n");
    return nullptr;
  }
  DBG(2, "<=sane_get_option_descriptor(), option = %d, name = %s\n", option, s->opt[option].name);
  // Points into the handle's own descriptors, not at a copy, so it must not be used after
  // sane_close.
  return &s->opt[option];
}

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_control_option(SANE_Handle handle, SANE_Int option,
                                                                SANE_Action action, void* value, SANE_Int* info) {
  // The counters a cancel refreshes are read after it.
  EntryScope scope(EntryCall::kControlOption);
  scope.Enter(static_cast<Kestova_Scanner*>(handle));
  // The status does not go through scope.Returns, so a cancel that meets this call stays owed to a
  // later sane_start or sane_read.
  const SANE_Status st =
      FrontendStatus(ControlOption(static_cast<Kestova_Scanner*>(handle), option, action, value, info), false);
  DBG(2, "<=sane_control_option(), status = %s\n", get_error_string(st));
  return st;
}
