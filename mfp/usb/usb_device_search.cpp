// The device search of USBIOFile: find, open and claim the multifunction
// device on the process-wide libusb context and handle.
#include <libusb.h>

#include "interface/exported_data.h"
#include "os/debug.h"
#include "usb/scanner_interface_claim.h"
#include "usb/usb_io_file.h"

namespace {

int gClaimedInterface = -1;
bool gHeldElsewhere = false;

// Claims on the opened device; the search reports a claim that another holds.
bool claimOnOpenDevice(const libusb_config_descriptor* config) {
    const ksmfp::InterfaceClaim c =
        ksmfp::claimScannerInterface(config, [](int number) { return libusb_claim_interface(dev_handle, number); });
    if (c.claimed()) {
        gClaimedInterface = c.number;
    } else if (c.tried) {
        gHeldElsewhere = c.result == LIBUSB_ERROR_BUSY;
    }
    return c.claimed();
}

bool openAndClaim(libusb_device* device) {
    int r = libusb_open(device, &dev_handle);
    if (r != 0) {
        KSMFP_LOG("libusb_open failed, %d\n", r);
        dev_handle = nullptr;
        return false;
    }
    libusb_config_descriptor* config = nullptr;
    r = libusb_get_active_config_descriptor(device, &config);
    if (r != 0) {
        KSMFP_LOG("libusb_get_active_config_descriptor failed, %d\n", r);
        libusb_close(dev_handle);
        dev_handle = nullptr;
        return false;
    }
    bool claimed = claimOnOpenDevice(config);
    libusb_free_config_descriptor(config);
    if (!claimed) {
        libusb_close(dev_handle);
        dev_handle = nullptr;
    }
    return claimed;
}

}  // namespace

bool USBIOFile::FindScanner(std::uint16_t vid, std::uint16_t pid) {
    KSMFP_LOG("USBIOFile::FindScanner (wVID<0x%hx>, wPID<0x%hx>);\n", vid, pid);
    gHeldElsewhere = false;
    if (!pContext && libusb_init(&pContext) != 0) {
        pContext = nullptr;
        return false;
    }
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(pContext, &list);
    if (count < 0) {
        KSMFP_LOG("libusb_get_device_list=%d\n", static_cast<int>(count));
        return false;
    }
    KSMFP_LOG(" list device count=%d", static_cast<int>(count));
    bool found = false;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc {};
        if (libusb_get_device_descriptor(list[i], &desc) != 0) break;
        if (desc.idVendor != vid || desc.idProduct != pid) continue;
        KSMFP_LOG("bFound(desc->idVendor<0x%hx>, desc->idProduct<0x%hx>);\n", desc.idVendor, desc.idProduct);
        found = openAndClaim(list[i]);
        break;  // only the first matching device is tried
    }
    libusb_free_device_list(list, 1);
    return found;
}

bool USBIOFile::HeldElsewhere() { return gHeldElsewhere; }

void USBIOFile::CloseDevice() {
    if (dev_handle) {
        if (gClaimedInterface >= 0) libusb_release_interface(dev_handle, gClaimedInterface);
        libusb_close(dev_handle);
        dev_handle = nullptr;
    }
    gClaimedInterface = -1;
    if (pContext) {
        libusb_exit(pContext);
        pContext = nullptr;
    }
}
