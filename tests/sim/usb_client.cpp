/*
 * Carries scanner commands over libusb for one device at a time. A successful open finds the
 * endpoints and claims the interface; exchange then sends a block, moves the data and collects the
 * status, and transport hands that to a HostSession as a callback. Each client has a libusb
 * context of its own, so two clients in one process behave as separate holders of a device. When
 * open or exchange fails on a libusb call after the device was opened, the code is kept for
 * lastError().
 */
#include "usb_client.h"

namespace simtest {

UsbClient::UsbClient() { libusb_init(&ctx_); }

UsbClient::~UsbClient() {
    close();
    if (ctx_) libusb_exit(ctx_);
}

// False means either that no device was opened or that the claim was refused. After a refused
// claim the handle stays open, so requests on endpoint 0 still work, and close() is still needed
// before another open.
bool UsbClient::open(int bus, int address) {
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx_, &list);
    for (ssize_t i = 0; i < n && !handle_; ++i) {
        if (libusb_get_bus_number(list[i]) != bus || libusb_get_device_address(list[i]) != address) continue;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(list[i], &config) != 0) break;
        for (int k = 0; k < config->bNumInterfaces; ++k) {
            const libusb_interface_descriptor& alt = config->interface[k].altsetting[0];
            // Class 7 is a printer. It is passed over when there are other interfaces, but taken
            // when it is the sole one.
            if (alt.bInterfaceClass == 7 && config->bNumInterfaces > 1) continue;
            interface_ = alt.bInterfaceNumber;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const auto& ep = alt.endpoint[e];
                // Attribute 2 is bulk and 3 is interrupt; bit 0x80 of the address marks the
                // direction into the host and picks the member that is assigned.
                if (ep.bmAttributes == 2) (ep.bEndpointAddress & 0x80 ? bulkIn_ : bulkOut_) = ep.bEndpointAddress;
                if (ep.bmAttributes == 3 && (ep.bEndpointAddress & 0x80)) interruptIn_ = ep.bEndpointAddress;
            }
            break;
        }
        libusb_free_config_descriptor(config);
        if (libusb_open(list[i], &handle_) != 0) handle_ = nullptr;
    }
    // Drops the list's references to the devices; an opened handle holds its own, so it stays
    // valid.
    libusb_free_device_list(list, 1);
    if (!handle_) return false;
    lastError_ = libusb_claim_interface(handle_, interface_);
    return lastError_ == 0;
}

// May be called twice: the handle is cleared, so the destructor does nothing more after an
// explicit close.
void UsbClient::close() {
    if (!handle_) return;
    libusb_release_interface(handle_, interface_);
    libusb_close(handle_);
    handle_ = nullptr;
}

std::string UsbClient::stringDescriptor(uint8_t index) {
    unsigned char text[128] = {};
    int n = libusb_get_string_descriptor_ascii(handle_, index, text, sizeof text);
    return n > 0 ? std::string(reinterpret_cast<char*>(text), size_t(n)) : std::string();
}

bool UsbClient::exchange(const uint8_t block[12], uint8_t* in, uint32_t inSize, const uint8_t* out, uint32_t outSize,
                         uint8_t status[3]) {
    int r = libusb_control_transfer(handle_, 0x40, 4, 0, 0, const_cast<uint8_t*>(block), 12, 5000);
    if (r != 12) {
        lastError_ = r;
        return false;
    }
    uint32_t got = 0;
    // A bulk transfer may end early with fewer bytes, so this goes on from where it stopped. With
    // inSize = 0 it is skipped, as for commands without incoming data.
    while (got < inSize) {
        int t = 0;
        r = libusb_bulk_transfer(handle_, bulkIn_, in + got, int(inSize - got), &t, 5000);
        if (r != 0) {
            lastError_ = r;
            return false;
        }
        got += uint32_t(t);
    }
    if (outSize > 0) {
        int t = 0;
        r = libusb_bulk_transfer(handle_, bulkOut_, const_cast<uint8_t*>(out), int(outSize), &t, 5000);
        if (r != 0 || uint32_t(t) != outSize) {
            lastError_ = r;
            return false;
        }
    }
    // The status must be read even when there was no data, or its three bytes would be taken for
    // the start of the next answer.
    got = 0;
    while (got < 3) {
        int t = 0;
        r = libusb_bulk_transfer(handle_, bulkIn_, status + got, int(3 - got), &t, 5000);
        if (r != 0) {
            lastError_ = r;
            return false;
        }
        got += uint32_t(t);
    }
    return true;
}

Transport UsbClient::transport() {
    // The callback keeps a pointer to this client, so the client must outlive the session that
    // uses it.
    return [this](const uint8_t b[12], uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m, uint8_t st[3]) {
        return exchange(b, in, n, out, m, st);
    };
}

int UsbClient::rawBulkIn(uint8_t* buf, int len, int* transferred) {
    return libusb_bulk_transfer(handle_, bulkIn_, buf, len, transferred, 1000);
}

int UsbClient::readButtons(uint8_t report[8], int* transferred) {
    return libusb_interrupt_transfer(handle_, interruptIn_, report, 8, transferred, 70);
}

}  // namespace simtest
