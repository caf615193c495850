// The choice of the interface to claim in the device's configuration: the
// first interface whose first alternate setting is not a printer's.
#ifndef KSMFP_SCANNER_INTERFACE_CLAIM_H
#define KSMFP_SCANNER_INTERFACE_CLAIM_H

#include <libusb.h>

#include <functional>

namespace ksmfp {

struct InterfaceClaim {
    bool tried = false;  // an interface was found and its claim asked for
    int result = 0;      // what the claim returned (0 claimed, else a libusb error)
    int number = -1;     // the interface's number
    bool claimed() const { return tried && result == 0; }
};

// Walks the configuration and claims the scanner's interface with `claim`
// (libusb_claim_interface on the opened device).
InterfaceClaim claimScannerInterface(const libusb_config_descriptor* config, const std::function<int(int)>& claim);

}  // namespace ksmfp

#endif
