// The device table: the devices this driver serves and the model class of
// each, ended by a row of link type 0.
#ifndef KS_DEVICE_TABLE_H
#define KS_DEVICE_TABLE_H

#include "registry/device_description.h"

// The rows, ending with the terminating row.
const CDeviceDescription* DeviceConfigurationArray();
// The first row that accepts the device, or null.
const CDeviceDescription* FindDeviceTableRow(const KsDrvDeviceInformation* device);
// True when some row accepts the device.
bool MatchDefaultDeviceArray(const KsDrvDeviceInformation* device);

#endif
