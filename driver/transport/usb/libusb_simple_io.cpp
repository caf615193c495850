/*
 * Runs one command exchange directly on a handle structure, without an I/O object. The phases
 * follow each other strictly: command block, optional data, then status, and a failure in one ends
 * the exchange. It takes no lock, so the caller must keep other transfers off the same handle.
 */
#include "transport/usb/libusb_simple_io.h"

#include "log/driver_log.h"
#include "registry/scanner_manager.h"
#include "transport/command_block.h"
#include "transport/usb/libusb_context.h"
#include "transport/usb/usb_io.h"

namespace {

// Collects exactly size bytes, however the device splits them. An empty completion counts as
// failure at once.
bool BulkIn(LibUsbIoHandleStructure* h, uint8_t* data, uint32_t size)
{
    uint32_t received = 0;
    while (received < size) {
        int transferred = 0;
        const int rc = libusb_bulk_transfer(h->pHandle, static_cast<unsigned char>(h->iBulkInEndpoint),
                                            data + received, static_cast<int>(size - received), &transferred,
                                            KS_USB_TRANSFER_TIMEOUT_MS);
        if (rc != LIBUSB_SUCCESS || transferred <= 0)
            return false;
        received += static_cast<uint32_t>(transferred);
    }
    return true;
}

}  // namespace

bool DoSimpleIo(LibUsbIoHandleStructure* h, uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize)
{
    if (h == nullptr || h->pHandle == nullptr)
        return false;
    // A control transfer returns the number of bytes moved, so anything but the full block size is
    // a failure.
    if (libusb_control_transfer(h->pHandle, 0x40, 4, 0, 0, command, KS_COMMAND_BLOCK_SIZE,
                                KS_USB_TRANSFER_TIMEOUT_MS) != int(KS_COMMAND_BLOCK_SIZE))
        return false;
    if (inSize > 0 && !BulkIn(h, data, inSize))
        return false;
    // Data go one way only: when both sizes are given, inSize wins and nothing is sent.
    if (inSize == 0 && outSize > 0) {
        int transferred = 0;
        if (libusb_bulk_transfer(h->pHandle, static_cast<unsigned char>(h->iBulkOutEndpoint), data,
                                 static_cast<int>(outSize), &transferred, KS_USB_TRANSFER_TIMEOUT_MS) !=
                LIBUSB_SUCCESS ||
            transferred != static_cast<int>(outSize))
            return false;
    }
    uint8_t status[3] = {};
    if (!BulkIn(h, status, sizeof(status)))
        return false;
    // The first two status bytes carry the control ID and the third the result.
    if (GetBe16(status) != CScannerManager::GetCtrlID()) {
        DbgPrintf(1, "Control ID not match.");
        return false;
    }
    return status[2] == 0 || status[2] == 2;
}

bool LibUsb_CheckDevice(LibUsbIoHandleStructure*)
{
    return true;
}

const char* LibUsb_GetUSBSpeed(LibUsbIoHandleStructure*)
{
    return "USB";
}

void LibUsb_ExitLibUsb()
{
    LibUsbReleaseContext();
}
