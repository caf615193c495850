/*
 * Forwards a transfer to libusb on the shared device handle; with no handle open it reports
 * LIBUSB_ERROR_NO_DEVICE and zero bytes moved.
 */
#include <libusb.h>

#include "interface/exported_data.h"
#include "usb/bulk_link.h"

namespace ksmfp {

int LibusbBulkLink::transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                             unsigned timeoutMs) {
    *transferred = 0;
    if (!dev_handle) return LIBUSB_ERROR_NO_DEVICE;
    return libusb_bulk_transfer(dev_handle, endpoint, data, length, transferred, timeoutMs);
}

}  // namespace ksmfp
