/*
 * Assembles the device and configuration descriptors as one byte vector, and answers string
 * indices with text. The helpers append each interface followed by its endpoints, and the
 * configuration's total length is filled in last because it covers everything appended after the
 * device descriptor.
 */
#include "usb_descriptors.h"

#include "le_bytes.h"
#include "mfp_identity.h"

namespace emu::mfp {
namespace {

constexpr uint16_t kBulkPacketSize = 512;  // high speed

void addInterface(std::vector<uint8_t>& d, uint8_t number, uint8_t cls, uint8_t sub, uint8_t proto) {
    d.insert(d.end(), {9, 4, number, 0, 2, cls, sub, proto, 0});
}

void addBulkEndpoint(std::vector<uint8_t>& d, uint8_t address) {
    d.insert(d.end(), {7, 5, address, 2});
    appendLe(d, kBulkPacketSize, 2);
    d.push_back(0);
}

}  // namespace

std::vector<uint8_t> usbDescriptors(const UsbIdentity& id) {
    std::vector<uint8_t> d{18, 1, 0x00, 0x02, 0, 0, 0, 64};
    appendLe(d, kVendorId, 2);
    appendLe(d, id.productId, 2);
    d.insert(d.end(), {0x00, 0x01, kManufacturerString, kProductString, kSerialString, 1});

    const size_t config = d.size();
    const bool printer = id.printerInterfaceFirst || id.printerOnly;
    const uint8_t interfaces = uint8_t((printer ? 1 : 0) + (id.printerOnly ? 0 : 1));
    d.insert(d.end(), {9, 2, 0, 0, interfaces, 1, 0, 0xC0, 50});
    uint8_t number = 0;
    if (printer) {
        addInterface(d, number++, 7, 1, 2);
        addBulkEndpoint(d, 0x01);
        addBulkEndpoint(d, 0x81);
    }
    if (!id.printerOnly) {
        // The scanner is interface 1 behind a printer and interface 0 without one.
        addInterface(d, number, 0xFF, 0xFF, 0xFF);
        addBulkEndpoint(d, kBulkOutEndpoint);
        addBulkEndpoint(d, kBulkInEndpoint);
    }
    // Counted from the configuration header, so the 18-byte device descriptor stays out: one
    // interface gives 9 + 9 + 7 + 7 = 32 bytes, printer and scanner together 55.
    putLe(d.data() + config + 2, d.size() - config, 2);  // wTotalLength
    return d;
}

std::string usbString(const UsbIdentity& id, uint8_t index) {
    switch (index) {
        case kManufacturerString: return kVendorText;
        case kProductString: return kModelName;
        case kSerialString: return id.serial;
        default: return {};
    }
}

}  // namespace emu::mfp
