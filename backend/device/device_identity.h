// Which device a SANE device name names: link type, identifiers, model code
// and, for a USB device, the bus position and serial number.
#ifndef KS_DEVICE_IDENTITY_H
#define KS_DEVICE_IDENTITY_H

#include <sane/sane.h>

#include "status/status_mapping.h"

struct DeviceIdentity {
  char link_type[10];
  unsigned vid, pid;  // from the name
  char model[128];
  bool network;
  unsigned usb_vid, usb_pid, bus, address;
  char serial[32];
};

// Splits "type:VVVV:PPPP"; false when the link type does not fit its field.
bool SplitDeviceName(const char* name, DeviceIdentity* id);

// Finds the device of `name` in the device lists (or the model table for a
// network device); SANE_STATUS_INVAL when it names none.
KsStatus ResolveDeviceIdentity(const char* name, DeviceIdentity* id);

// Reads the bus number and device address of a "libusb:BBB:DDD" name.
bool ParseUsbPosition(const char* name, unsigned* bus, unsigned* address);

// Re-enumerates USB for the device at that position: identifiers and serial.
void GetDeviceInfo(const char* name, DeviceIdentity* id);

#endif
