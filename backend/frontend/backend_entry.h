// The backend's entry points under their prefixed names; the plain SANE
// names forward to these.
#ifndef KS_BACKEND_ENTRY_H
#define KS_BACKEND_ENTRY_H

#include <sane/sane.h>

extern "C" {
// SANE requires this call before the others, and sane_kestova_ds_exit as the last one.
SANE_Status sane_kestova_ds_init(SANE_Int* version_code, SANE_Auth_Callback authorize);
void sane_kestova_ds_exit(void);
SANE_Status sane_kestova_ds_get_devices(const SANE_Device*** device_list, SANE_Bool local_only);
SANE_Status sane_kestova_ds_open(SANE_String_Const devicename, SANE_Handle* handle);
void sane_kestova_ds_close(SANE_Handle handle);
const SANE_Option_Descriptor* sane_kestova_ds_get_option_descriptor(SANE_Handle handle, SANE_Int option);
SANE_Status sane_kestova_ds_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                           SANE_Int* info);
SANE_Status sane_kestova_ds_get_parameters(SANE_Handle handle, SANE_Parameters* params);
// The C file that defines sane_start repeats this prototype instead of including this header.
// Change both together, since C linkage does not reveal a mismatch when linking.
SANE_Status sane_kestova_ds_start(SANE_Handle handle);
// max_length is the capacity of data in bytes; the number of bytes delivered goes to *length.
SANE_Status sane_kestova_ds_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
void sane_kestova_ds_cancel(SANE_Handle handle);
SANE_Status sane_kestova_ds_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking);
SANE_Status sane_kestova_ds_get_select_fd(SANE_Handle handle, SANE_Int* fd);
}

#endif
