// USB descriptors of the emulated multifunction device: one configuration
// whose scanner interface is vendor class with bulk OUT 0x02 and bulk IN
// 0x82, optionally behind a printer interface the driver must pass over.
#ifndef KS_EMU_MFP_USB_DESCRIPTORS_H
#define KS_EMU_MFP_USB_DESCRIPTORS_H

#include <cstdint>
#include <string>
#include <vector>

namespace emu::mfp {

struct UsbIdentity {
    uint16_t productId = 0;
    std::string serial;
    bool printerInterfaceFirst = false;
    bool printerOnly = false;  // the printer interface alone
};

// String descriptor indices.
constexpr uint8_t kManufacturerString = 1;
constexpr uint8_t kProductString = 2;
constexpr uint8_t kSerialString = 3;

std::vector<uint8_t> usbDescriptors(const UsbIdentity& id);
std::string usbString(const UsbIdentity& id, uint8_t index);

}  // namespace emu::mfp

#endif
