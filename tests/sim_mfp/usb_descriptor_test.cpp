/*
 * Checks the USB face of the emulated device without a USB stack, by calling the model directly.
 * One test walks the raw descriptor bytes, with and without the printer interface, and compares
 * ids, lengths, endpoints and strings. The other sends transfers to the printer's endpoints and
 * expects each to be stalled and recorded.
 */
#include <gtest/gtest.h>

#include "mfp_options.h"
#include "mfp_usb_model.h"

namespace {

struct Interface {
    uint8_t number, cls;
    std::vector<std::pair<uint8_t, uint8_t>> endpoints;  // address, attributes
};

// Walks the configuration the way a host does, descriptor by descriptor.
std::vector<Interface> interfaces(const std::vector<uint8_t>& d, uint16_t& totalLength) {
    std::vector<Interface> out;
    // The configuration follows the 18-byte device descriptor; its bytes 2 and 3 hold the length
    // of the whole configuration, low byte first.
    totalLength = static_cast<uint16_t>(d[18 + 2] | d[18 + 3] << 8);
    size_t pos = 18;
    while (pos + 2 <= d.size()) {
        const uint8_t len = d[pos], type = d[pos + 1];
        // A zero length would leave `pos` where it is and loop forever.
        if (len == 0) break;
        if (type == 4) out.push_back({d[pos + 2], d[pos + 5], {}});
        // Endpoint descriptors follow the interface they belong to, so each goes to the latest
        // interface seen.
        if (type == 5 && !out.empty()) out.back().endpoints.push_back({d[pos + 2], d[pos + 3]});
        pos += len;
    }
    return out;
}

}  // namespace

TEST(UsbDescriptors, ScannerInterfaceCarriesTheBulkPipes) {
    for (bool printerFirst : {false, true}) {
        emu::ModelOptions o{{"pid", "0x0211"}, {"serial", "ABC123"}};
        if (printerFirst) o["printer_interface"] = "1";
        emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions(o));
        const auto d = m.descriptors();
        ASSERT_EQ(d[0], 18);
        EXPECT_EQ(d[8] | d[9] << 8, 0x3F10);
        EXPECT_EQ(d[10] | d[11] << 8, 0x0211);
        uint16_t total = 0;
        const auto ifs = interfaces(d, total);
        EXPECT_EQ(total, d.size() - 18);
        EXPECT_EQ(d[18 + 4], ifs.size());
        ASSERT_EQ(ifs.size(), printerFirst ? 2u : 1u);
        if (printerFirst) EXPECT_EQ(ifs[0].cls, 7);
        const Interface& scanner = ifs.back();
        EXPECT_NE(scanner.cls, 7);
        ASSERT_EQ(scanner.endpoints.size(), 2u);
        // Attribute 2 marks a bulk endpoint; bit 7 of the address is set for IN, hence 0x02 and
        // 0x82.
        EXPECT_EQ(scanner.endpoints[0], std::make_pair(uint8_t{0x02}, uint8_t{2}));
        EXPECT_EQ(scanner.endpoints[1], std::make_pair(uint8_t{0x82}, uint8_t{2}));
        // Bytes 16 and 15 of the device descriptor are the string indexes of serial number and
        // product.
        EXPECT_EQ(m.stringDescriptor(d[16]), "ABC123");
        EXPECT_EQ(m.stringDescriptor(d[15]), "KG20");
        EXPECT_EQ(m.stringDescriptor(9), "");
    }
}

TEST(UsbDescriptors, PrinterEndpointsAreNotTheScanner) {
    emu::mfp::MfpUsbModel m(emu::mfp::parseMfpOptions({{"printer_interface", "1"}}));
    uint8_t b[64] = {};
    EXPECT_EQ(m.bulkOut(0x01, b, 64).status, emu::XferStatus::Stall);
    EXPECT_EQ(m.bulkIn(0x81, b, 32).status, emu::XferStatus::Stall);
    EXPECT_EQ(m.interruptIn(0x83, b, 8).status, emu::XferStatus::Stall);
    EXPECT_EQ(m.violations().size(), 3u);
}
