// The one libusb context of the process, shared by reference count: the
// first holder creates it, the last release exits it.
#ifndef KS_LIBUSB_CONTEXT_H
#define KS_LIBUSB_CONTEXT_H

#include <libusb.h>

// Takes a hold; null when libusb cannot be initialised (no hold is taken).
libusb_context* LibUsbHoldContext();
void LibUsbReleaseContext();
// Holders at the moment (for tests).
int LibUsbContextHolders();

#endif
