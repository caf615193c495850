// Plain USB helpers on a handle structure: a command exchange without sense
// handling and the trivial device queries.
#ifndef KS_LIBUSB_SIMPLE_IO_H
#define KS_LIBUSB_SIMPLE_IO_H

#include <cstdint>

#include "transport/usb/libusb_handle.h"

// One exchange: block out, data in or out, three-byte status in. Status 0
// and 2 both count as success; the status must carry the control identifier.
bool DoSimpleIo(LibUsbIoHandleStructure* h, uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize);
bool LibUsb_CheckDevice(LibUsbIoHandleStructure* h);
const char* LibUsb_GetUSBSpeed(LibUsbIoHandleStructure* h);
// Gives up one hold on the shared libusb context.
void LibUsb_ExitLibUsb();

#endif
