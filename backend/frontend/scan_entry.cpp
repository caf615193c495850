// sane_start: the job start, the page hand-off and the output conversion.
#include "backend_entry.h"
#include "backend_export.h"
#include "device/scanner_handle.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

// The start of the next image; the result goes out through the C shim of
// start_entry.c, which may hand the "Ask" answer -3101 to the frontend.
extern "C" int32_t KsStartImage(SANE_Handle handle) {
  DBG(2, "=>sane_start()\n");
  const KsStatus st = handle ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_INVAL;
  DBG(1, "sane_start: scanning is not available in this build\n");
  DBG(2, "<=sane_start(), status = %s\n", get_error_string(st));
  return FrontendStatusCode(st, true);
}
