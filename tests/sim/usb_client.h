// A libusb host for the emulator tests: opens a device by bus and address,
// claims the first non-printer interface and carries command exchanges the
// way the USB transport does (vendor control request 4 with the block, bulk
// data, a three-byte status from bulk in).
#ifndef KS_TEST_SIM_USB_CLIENT_H
#define KS_TEST_SIM_USB_CLIENT_H

#include <libusb-1.0/libusb.h>

#include <string>

#include "host_session.h"

namespace simtest {

class UsbClient {
public:
    UsbClient();
    ~UsbClient();

    bool open(int bus, int address);
    void close();
    std::string stringDescriptor(uint8_t index);
    bool exchange(const uint8_t block[12], uint8_t* in, uint32_t inSize, const uint8_t* out, uint32_t outSize,
                  uint8_t status[3]);
    Transport transport();
    // Interrupt read of the button report with the transport's 70 ms time-out.
    int readButtons(uint8_t report[8], int* transferred);

    // One bulk-in transfer outside any exchange.
    int rawBulkIn(uint8_t* buf, int len, int* transferred);
    void clearHalt() { libusb_clear_halt(handle_, bulkIn_); }

    libusb_context* context() const { return ctx_; }
    int lastError() const { return lastError_; }
    uint8_t interfaceNumber() const { return interface_; }
    uint8_t bulkIn() const { return bulkIn_; }

private:
    libusb_context* ctx_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    uint8_t interface_ = 0, bulkIn_ = 0, bulkOut_ = 0, interruptIn_ = 0;
    int lastError_ = 0;
};

}  // namespace simtest

#endif
