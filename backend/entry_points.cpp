// The plain SANE names: each calls the backend-prefixed entry point.
#include "backend_export.h"
#include "frontend/backend_entry.h"

extern "C" {

// C linkage keeps these names unmangled, so a SANE frontend or loader can find them by symbol
// name. Arguments and results pass through unchanged.
KS_EXPORT SANE_Status sane_init(SANE_Int* version_code, SANE_Auth_Callback authorize) {
  return sane_kestova_ds_init(version_code, authorize);
}
KS_EXPORT void sane_exit(void) { sane_kestova_ds_exit(); }
// The list belongs to the backend, so the frontend must not free it.
KS_EXPORT SANE_Status sane_get_devices(const SANE_Device*** device_list, SANE_Bool local_only) {
  return sane_kestova_ds_get_devices(device_list, local_only);
}
// The handle stored here is opaque to the frontend, which passes it back to the calls below until
// sane_close.
KS_EXPORT SANE_Status sane_open(SANE_String_Const devicename, SANE_Handle* handle) {
  return sane_kestova_ds_open(devicename, handle);
}
KS_EXPORT void sane_close(SANE_Handle handle) { sane_kestova_ds_close(handle); }
KS_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
  return sane_kestova_ds_get_option_descriptor(handle, option);
}
// What value points to depends on the option's type and on the action, so it stays an untyped
// pointer here.
KS_EXPORT SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                          SANE_Int* info) {
  return sane_kestova_ds_control_option(handle, option, action, value, info);
}
KS_EXPORT SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
  return sane_kestova_ds_get_parameters(handle, params);
}
KS_EXPORT SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
  return sane_kestova_ds_read(handle, data, max_length, length);
}
// SANE lets a frontend cancel from a signal handler, so this wrapper must stay free of locks and
// allocation.
KS_EXPORT void sane_cancel(SANE_Handle handle) { sane_kestova_ds_cancel(handle); }
KS_EXPORT SANE_Status sane_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
  return sane_kestova_ds_set_io_mode(handle, non_blocking);
}
KS_EXPORT SANE_Status sane_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
  return sane_kestova_ds_get_select_fd(handle, fd);
}
}
