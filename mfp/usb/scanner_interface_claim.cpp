/*
 * Walks the interfaces in configuration order, passes over printer-class ones and asks the
 * callback to claim the first other one. A failed claim ends the walk too, with its error code in
 * the result.
 */
#include "usb/scanner_interface_claim.h"

#include "os/debug.h"

namespace ksmfp {

namespace {
constexpr std::uint8_t kPrinterClass = 7;
}  // namespace

InterfaceClaim claimScannerInterface(const libusb_config_descriptor* config, const std::function<int(int)>& claim) {
    InterfaceClaim out;
    KSMFP_LOG("=>LibUsb-1.0: num of interfaces: %d", config->bNumInterfaces);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& itf = config->interface[i];
        // Without an alternate setting there is no altsetting[0] to read.
        if (itf.num_altsetting < 1) continue;
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        KSMFP_LOG("=>LibUsb-1.0: checking interface[%d] class:0x%x", i, alt.bInterfaceClass);
        if (alt.bInterfaceClass == kPrinterClass) {
            KSMFP_LOG("=>LibUsb-1.0: printer interface class founded.(MFP)");
            continue;
        }
        out.tried = true;
        out.number = alt.bInterfaceNumber;
        out.result = claim(alt.bInterfaceNumber);
        if (out.result != 0) KSMFP_LOG("libusb_claim_interface Failed, %d\n", out.result);
        return out;
    }
    // Nothing qualified: tried is still false and number still -1.
    return out;
}

}  // namespace ksmfp
