// The ZOD50's USB descriptors: one configuration; optionally a printer
// interface first, then the scanner interface (vendor class unless asked
// otherwise) with bulk in, bulk out and, unless asked otherwise, interrupt in.
#ifndef KS_SIM_USB_DESCRIPTOR_SET_H
#define KS_SIM_USB_DESCRIPTOR_SET_H

#include <cstdint>
#include <vector>

namespace emu::zod {

struct UsbIdentityIds {
    uint16_t vendor;
    uint16_t product;
    bool printerInterfaceFirst;
    uint8_t scannerInterfaceClass = 0xFF;
    bool interruptEndpoint = true;
};

// Device descriptor (18 bytes) followed by the whole configuration.
std::vector<uint8_t> zod50Descriptors(const UsbIdentityIds& ids);

}  // namespace emu::zod

#endif
