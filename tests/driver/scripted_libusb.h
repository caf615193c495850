// libusb-1.0 for the USB transport's fuzz target: the functions the driver
// calls, defined in the test binary so that they take the place of the
// library's, answer from a script of input bytes. One device is on the bus;
// its configuration descriptor, the outcome of opening and claiming it and
// every transfer's answer come from the script, so that the transport's
// descriptor walks and reply paths run as they do against a real device.
//
// The script begins with the configuration (see ParseConfiguration in the
// source); then each bulk-in and interrupt-in transfer takes
//   one byte: bits 0-1 result (0 success, 1 time-out, 2 I/O error, 3 no
//             device); bit 2: the transfer begins with the control ID
//   one byte: bytes delivered (at most those asked), then that many bytes.
// A command's control transfer takes one byte: bits 0-1 all of it sent,
// half of it, a time-out or a stall. A bulk-out transfer takes one byte:
// 0 in bits 0-1 moves everything asked, anything else is an I/O error.
// When the script is used up every transfer fails as an unplugged device.
#ifndef KS_TEST_SCRIPTED_LIBUSB_H
#define KS_TEST_SCRIPTED_LIBUSB_H

#include <cstddef>
#include <cstdint>

namespace scripted_libusb {

// Starts a script; the bytes stay the caller's until End.
void Begin(const uint8_t* data, size_t size, uint16_t vendorId, uint16_t productId, uint16_t ctrlId);
void End();
// Device handles opened and not yet closed.
int OpenHandles();
// Whether a transport can open the scripted device, worked out from the
// script: the interface to use (the only one, or else the first that is not
// a printer's) has a bulk-in and a bulk-out endpoint (the last of each
// kind counting), and opening, configuring and claiming it succeed.
bool DeviceCanOpen();

}  // namespace scripted_libusb

#endif
