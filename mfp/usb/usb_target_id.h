// The text by which the backend names the device it means, as
// "usb:VID:PID:SERIAL" (numbers in C notation, "0x" for hexadecimal).
#ifndef KSMFP_USB_TARGET_ID_H
#define KSMFP_USB_TARGET_ID_H

#include <cstdint>
#include <string>

namespace ksmfp {

struct UsbTargetId {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string serial;
};

// False for a text that is not of that form, names no serial number or
// gives an identifier out of the 16-bit range.
bool parseUsbTargetId(const char* text, UsbTargetId* out);

}  // namespace ksmfp

#endif
