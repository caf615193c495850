// Bounded look-ups in a device's stored inquiry data for the accessory
// calls: a byte beyond what the device sent reads as 0.
#ifndef KS_PERIPHERALS_DEVICE_INQUIRY_H
#define KS_PERIPHERALS_DEVICE_INQUIRY_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Byte `offset` of the device's inquiry data; 0 without a model.
uint8_t DeviceInquiryByte(const CScannerManagerScannerItem* item, uint32_t offset);

#endif
