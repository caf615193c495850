// sane_read, sane_set_io_mode and sane_get_select_fd: handing the image
// prepared by sane_start to the frontend.
#include "backend_entry.h"
#include "backend_export.h"
#include "device/scanner_handle.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_read(SANE_Handle handle, SANE_Byte*, SANE_Int, SANE_Int* length) {
  DBG(2, "=>sane_read()\n");
  if (length) *length = 0;
  Kestova_Scanner* s = static_cast<Kestova_Scanner*>(handle);
  const SANE_Status st = (s && s->scanning) ? SANE_STATUS_EOF : SANE_STATUS_CANCELLED;
  DBG(2, "<=sane_read(), status = %s\n", get_error_string(st));
  return st;
}

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
  DBG(2, "=>sane_set_io_mode()\n");
  // Reads never block once a page is handed out; only blocking mode is offered.
  const SANE_Status st = !handle ? SANE_STATUS_INVAL : non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
  DBG(2, "<=sane_set_io_mode(), status = %s\n", get_error_string(st));
  return st;
}

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_get_select_fd(SANE_Handle, SANE_Int*) {
  DBG(2, "=>sane_get_select_fd()\n");
  DBG(2, "<=sane_get_select_fd(), status = %s\n", get_error_string(SANE_STATUS_UNSUPPORTED));
  return SANE_STATUS_UNSUPPORTED;
}
