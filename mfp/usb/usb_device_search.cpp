// The device search of USBIOFile: find, open and claim the multifunction
// device on the process-wide libusb context and handle, and move that handle
// to the device a serial number names.
#include <libusb.h>

#include <string>
#include <vector>

#include "interface/exported_data.h"
#include "os/debug.h"
#include "usb/scanner_interface_claim.h"
#include "usb/serial_match.h"
#include "usb/usb_io_file.h"

namespace {

int gClaimedInterface = -1;
bool gHeldElsewhere = false;

// Claims the scanner's interface on `handle`, its number into `claimed`;
// the search reports a claim that another holds.
bool claimOnOpenDevice(libusb_device_handle* handle, const libusb_config_descriptor* config, int* claimed) {
    const ksmfp::InterfaceClaim c =
        ksmfp::claimScannerInterface(config, [handle](int number) { return libusb_claim_interface(handle, number); });
    if (c.claimed()) {
        *claimed = c.number;
    } else if (c.tried) {
        gHeldElsewhere = c.result == LIBUSB_ERROR_BUSY;
    }
    return c.claimed();
}

// Opens `device` and claims its scanner interface into `handle` and
// `claimed`; on failure nothing stays open.
bool openAndClaimInto(libusb_device* device, libusb_device_handle** handle, int* claimed) {
    int r = libusb_open(device, handle);
    if (r != 0) {
        KSMFP_LOG("libusb_open failed, %d\n", r);
        *handle = nullptr;
        return false;
    }
    libusb_config_descriptor* config = nullptr;
    r = libusb_get_active_config_descriptor(device, &config);
    if (r != 0) {
        KSMFP_LOG("libusb_get_active_config_descriptor failed, %d\n", r);
        libusb_close(*handle);
        *handle = nullptr;
        return false;
    }
    bool ok = claimOnOpenDevice(*handle, config, claimed);
    libusb_free_config_descriptor(config);
    if (!ok) {
        libusb_close(*handle);
        *handle = nullptr;
    }
    return ok;
}

bool openAndClaim(libusb_device* device) { return openAndClaimInto(device, &dev_handle, &gClaimedInterface); }

void releaseOpenDevice() {
    if (!dev_handle) return;
    if (gClaimedInterface >= 0) libusb_release_interface(dev_handle, gClaimedInterface);
    libusb_close(dev_handle);
    dev_handle = nullptr;
    gClaimedInterface = -1;
}

// The serial-number text of a device, read through the open handle when it
// is the device already open; empty when the device has none or cannot be
// opened (another program may hold it).
std::string serialOf(libusb_device* device, const libusb_device_descriptor& desc) {
    if (desc.iSerialNumber == 0) return {};
    libusb_device_handle* handle = nullptr;
    const bool isOpen = dev_handle && libusb_get_device(dev_handle) == device;
    if (isOpen) {
        handle = dev_handle;
    } else if (int r = libusb_open(device, &handle); r != 0) {
        KSMFP_LOG("  its serial number cannot be read: libusb_open failed, %d", r);
        return {};
    }
    unsigned char text[128] = {};
    int n = libusb_get_string_descriptor_ascii(handle, desc.iSerialNumber, text, sizeof text - 1);
    if (!isOpen) libusb_close(handle);
    return n > 0 ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n)) : std::string();
}

// Opens the named device in place of the one open, which stays open when
// the named one cannot be claimed.
USBIOFile::Selection switchTo(libusb_device* device) {
    if (dev_handle && libusb_get_device(dev_handle) == device) return USBIOFile::Selection::kSelected;
    libusb_device_handle* handle = nullptr;
    int claimed = -1;
    gHeldElsewhere = false;
    if (!openAndClaimInto(device, &handle, &claimed))
        return gHeldElsewhere ? USBIOFile::Selection::kHeldElsewhere : USBIOFile::Selection::kOpenFailed;
    releaseOpenDevice();
    dev_handle = handle;
    gClaimedInterface = claimed;
    return USBIOFile::Selection::kSelected;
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

USBIOFile::Selection USBIOFile::SelectScanner(std::uint16_t vid, std::uint16_t pid, const std::string& serial) {
    KSMFP_LOG("USBIOFile::SelectScanner (wVID<0x%hx>, wPID<0x%hx>, szSerialNumber<%s>);", vid, pid, serial.c_str());
    if (!pContext) return Selection::kOpenFailed;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(pContext, &list);
    if (count < 0) {
        KSMFP_LOG("libusb_get_device_list=%d\n", static_cast<int>(count));
        return Selection::kOpenFailed;
    }
    std::vector<libusb_device*> candidates;
    std::vector<std::string> serials;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc {};
        if (libusb_get_device_descriptor(list[i], &desc) != 0) continue;
        if (desc.idVendor != vid || desc.idProduct != pid) continue;
        candidates.push_back(list[i]);
        serials.push_back(serialOf(list[i], desc));
        KSMFP_LOG("  device at bus %d address %d: szSerialNumber<%s>", libusb_get_bus_number(list[i]),
                  libusb_get_device_address(list[i]), serials.back().c_str());
    }
    const ksmfp::SerialMatch match = ksmfp::matchSerial(serials, serial);
    Selection result = Selection::kNoSuchSerial;
    if (match.kind == ksmfp::SerialMatch::kSeveral) {
        KSMFP_LOG("  more than one attached device has the serial number <%s>: the one meant cannot be told",
                  serial.c_str());
        result = Selection::kSameSerialTwice;
    } else if (match.kind == ksmfp::SerialMatch::kOne) {
        result = switchTo(candidates[match.index]);
    } else {
        KSMFP_LOG("  no attached device has the serial number <%s>", serial.c_str());
    }
    libusb_free_device_list(list, 1);
    return result;
}

void USBIOFile::CloseDevice() {
    releaseOpenDevice();
    if (pContext) {
        libusb_exit(pContext);
        pContext = nullptr;
    }
}
