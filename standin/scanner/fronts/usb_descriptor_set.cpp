/*
 * Assembles the device descriptor and one configuration as a flat byte vector. The interfaces and
 * endpoints are built first, because the configuration header placed before them carries their
 * count and total length.
 */
#include "fronts/usb_descriptor_set.h"

namespace emu::zod {
namespace {

// Multi-byte fields go low byte first: a maxPacket of 512 becomes 0x00, 0x02.
void endpoint(std::vector<uint8_t>& d, uint8_t address, uint8_t attributes, uint16_t maxPacket, uint8_t interval) {
    d.insert(d.end(), {7, 5, address, attributes, uint8_t(maxPacket), uint8_t(maxPacket >> 8), interval});
}

void interface(std::vector<uint8_t>& d, uint8_t number, uint8_t endpoints, uint8_t cls, uint8_t sub, uint8_t proto) {
    d.insert(d.end(), {9, 4, number, 0, endpoints, cls, sub, proto, 0});
}

}  // namespace

std::vector<uint8_t> zod50Descriptors(const UsbIdentityIds& ids) {
    std::vector<uint8_t> config;
    uint8_t number = 0;
    if (ids.printerInterfaceFirst) {
        interface(config, number++, 2, 7, 1, 2);
        endpoint(config, 0x04, 2, 512, 0);
        endpoint(config, 0x85, 2, 512, 0);
    }
    interface(config, number++, ids.interruptEndpoint ? 3 : 2, ids.scannerInterfaceClass, 0, 0);
    endpoint(config, 0x81, 2, 512, 0);  // bulk in: data and status
    endpoint(config, 0x02, 2, 512, 0);  // bulk out: data
    if (ids.interruptEndpoint) endpoint(config, 0x83, 3, 8, 10);  // interrupt in: buttons
    // The total includes the 9-byte header itself: 9 + 9 + 3 * 7 = 39 with the scanner interface
    // and its interrupt endpoint, 23 more with the printer interface.
    uint16_t total = uint16_t(9 + config.size());
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64,
                              uint8_t(ids.vendor), uint8_t(ids.vendor >> 8), uint8_t(ids.product),
                              uint8_t(ids.product >> 8), 0x00, 0x01, 1, 2, 3, 1};
    // By now number has been raised once per interface, so it serves as the interface count.
    d.insert(d.end(), {9, 2, uint8_t(total), uint8_t(total >> 8), number, 1, 0, 0xC0, 50});
    d.insert(d.end(), config.begin(), config.end());
    return d;
}

}  // namespace emu::zod
