// Fuzz target: the walk of the device's configuration that picks the
// interface to claim. The input gives the interfaces (as libusb hands them
// over: an array of bNumInterfaces entries, each with its alternate
// settings) and what the claim returns; the walk must claim the first
// interface whose first setting is not a printer's, and nothing else.
#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzed_device.h"
#include "usb/scanner_interface_claim.h"

using ksmfp::test::FuzzInput;

namespace {
constexpr std::uint8_t kPrinterClass = 7;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const int claimResult = -static_cast<int>(in.take(1) % 13);  // 0 or a libusb error
    libusb_config_descriptor config {};
    config.bNumInterfaces = static_cast<std::uint8_t>(in.take(1));
    std::vector<libusb_interface> interfaces(config.bNumInterfaces);
    std::vector<std::vector<libusb_interface_descriptor>> settings(config.bNumInterfaces);
    int expected = -1;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        settings[i].resize(in.take(1) % 4);
        for (libusb_interface_descriptor& s : settings[i]) {
            s.bInterfaceClass = static_cast<std::uint8_t>(in.take(1));
            s.bInterfaceNumber = static_cast<std::uint8_t>(in.take(1));
        }
        interfaces[i].altsetting = settings[i].empty() ? nullptr : settings[i].data();
        interfaces[i].num_altsetting = static_cast<int>(settings[i].size());
        if (expected < 0 && !settings[i].empty() && settings[i][0].bInterfaceClass != kPrinterClass)
            expected = settings[i][0].bInterfaceNumber;
    }
    config.interface = interfaces.empty() ? nullptr : interfaces.data();

    int claims = 0;
    int asked = -1;
    const ksmfp::InterfaceClaim c = ksmfp::claimScannerInterface(&config, [&](int number) {
        ++claims;
        asked = number;
        return claimResult;
    });
    // One claim at most, of the expected interface, reported as it went.
    if (claims > 1 || c.tried != (expected >= 0) || (c.tried && (asked != expected || c.number != expected)) ||
        c.claimed() != (c.tried && claimResult == 0))
        std::abort();
    return 0;
}
