// The ZOD50's USB descriptors: one configuration; optionally a printer
// interface first, then the vendor-class scanner interface with bulk in,
// bulk out and interrupt in.
#ifndef KS_SIM_USB_DESCRIPTOR_SET_H
#define KS_SIM_USB_DESCRIPTOR_SET_H

#include <cstdint>
#include <vector>

namespace emu::zod {

struct UsbIdentityIds {
    uint16_t vendor;
    uint16_t product;
    bool printerInterfaceFirst;
};

// Device descriptor (18 bytes) followed by the whole configuration.
std::vector<uint8_t> zod50Descriptors(const UsbIdentityIds& ids);

}  // namespace emu::zod

#endif
