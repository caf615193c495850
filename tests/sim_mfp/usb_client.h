// A small libusb client of the packet protocol for tests: finds the device,
// claims its first interface that is not a printer, and runs exchanges on
// the bulk pipes the way the driver does.
#ifndef KS_TEST_SIM_MFP_USB_CLIENT_H
#define KS_TEST_SIM_MFP_USB_CLIENT_H

#include <libusb.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mfptest {

// Generous: the device always answers; this only bounds a broken run.
constexpr unsigned kTimeoutMs = 10000;

// The top byte is widened before the shift because a byte of 0x80 or more shifted by 24 does not
// fit a signed int. Bytes 78 56 34 12 give 0x12345678.
inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// Owns the libusb context, the device handle and the claimed interface. The constructor reports no
// error itself, so check ready() before any transfer: the transfer methods use the handle
// unchecked. They return 0 on success, libusb's own negative code when a transfer fails, or -100
// to -105 for protocol errors, which lie outside libusb's range.
class UsbClient {
public:
    // The device at (bus, address), or with bus 0 the first with these ids.
    UsbClient(int bus, int address, uint16_t vid = 0, uint16_t pid = 0) {
        if (libusb_init(&ctx_) != 0) return;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &list);
        // Stops at the first device that opens, even when claiming its interface fails. A negative
        // count, libusb's error result, skips the loop.
        for (ssize_t i = 0; i < n && handle_ == nullptr; ++i) {
            libusb_device* d = list[i];
            libusb_device_descriptor desc{};
            libusb_get_device_descriptor(d, &desc);
            if (bus != 0 && (libusb_get_bus_number(d) != bus || libusb_get_device_address(d) != address)) continue;
            if (bus == 0 && (desc.idVendor != vid || desc.idProduct != pid)) continue;
            vendor_ = desc.idVendor;
            product_ = desc.idProduct;
            serialIndex_ = desc.iSerialNumber;
            // A matching device that cannot be opened does not end the search; the next match
            // overwrites the ids stored above.
            if (libusb_open(d, &handle_) != 0) handle_ = nullptr;
            else claimScannerInterface(d);
        }
        // The 1 also drops the list's device references. An open handle holds its own reference,
        // so handle_ stays usable.
        if (list) libusb_free_device_list(list, 1);
    }
    // Undone in reverse order: the interface needs the open handle, and the handle needs the
    // context.
    ~UsbClient() {
        if (handle_) {
            if (claimed_ >= 0) libusb_release_interface(handle_, claimed_);
            libusb_close(handle_);
        }
        if (ctx_) libusb_exit(ctx_);
    }

    bool ready() const { return handle_ != nullptr && claimed_ >= 0; }
    int claimed() const { return claimed_; }
    uint16_t vendor() const { return vendor_; }
    uint16_t product() const { return product_; }
    std::string serial() {
        // libusb returns the length without the terminator, or a negative error. A device without
        // a serial number has index 0, which libusb refuses, so the result is empty.
        unsigned char text[64] = {};
        const int n = libusb_get_string_descriptor_ascii(handle_, serialIndex_, text, sizeof text);
        return n > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)) : "";
    }

    int write(const std::vector<uint8_t>& b) {
        int done = 0;
        // libusb takes a non-const buffer for both directions; an OUT transfer only reads from it,
        // which makes the cast harmless.
        const int rc = libusb_bulk_transfer(handle_, 0x02, const_cast<uint8_t*>(b.data()), static_cast<int>(b.size()),
                                            &done, kTimeoutMs);
        return rc != 0 ? rc : done == static_cast<int>(b.size()) ? 0 : -100;
    }
    // Reads exactly `size` bytes; empty transfers before any data are
    // skipped, at most five times, as the driver does.
    int read(uint8_t* into, size_t size, unsigned* empties = nullptr) {
        size_t got = 0;
        unsigned empty = 0;
        // A short transfer is not an error: the loop asks for the rest until `size` bytes have
        // arrived.
        while (got < size) {
            int n = 0;
            const int rc = libusb_bulk_transfer(handle_, 0x82, into + got, static_cast<int>(size - got), &n, kTimeoutMs);
            if (rc != 0) return rc;
            if (n == 0) {
                if (empties) ++*empties;
                // Once data have begun, a single empty transfer ends the read with -101. Before
                // that, the sixth one does.
                if (got > 0 || ++empty > 5) return -101;
                continue;
            }
            got += static_cast<size_t>(n);
        }
        return 0;
    }

    // Builds the 64-byte command: signature at 0, size at 8, check value at 16, opcode at 20 and
    // the low byte of `cls` at 22, with zeros after that. Numbers are little-endian, so opcode
    // 0x1001 is stored as 01 10.
    static std::vector<uint8_t> packet(uint16_t op, uint16_t cls, uint64_t size, uint32_t check) {
        std::vector<uint8_t> cmd(64, 0);
        std::memcpy(cmd.data(), "#VAZU123", 8);
        for (int i = 0; i < 8; ++i) cmd[8 + i] = static_cast<uint8_t>(size >> (8 * i));
        for (int i = 0; i < 4; ++i) cmd[16 + i] = static_cast<uint8_t>(check >> (8 * i));
        cmd[20] = op & 0xFF;
        cmd[21] = op >> 8;
        cmd[22] = static_cast<uint8_t>(cls);
        return cmd;
    }

    // A command without data, or a write granted in full; returns the
    // code of the last status block.
    int writeCommand(uint16_t op, uint16_t cls, const std::vector<uint8_t>& data, uint32_t check, uint32_t& code) {
        if (int rc = write(packet(op, cls, data.size(), check))) return rc;
        uint8_t st[32];
        if (int rc = read(st, 32)) return rc;
        code = le32(st + 4);
        // A granted size of 0 means there is no data phase. A refused write can end here too,
        // still returning 0, so the caller has to look at `code`.
        if (le64(st + 8) == 0) return 0;
        // A partial grant is not continued with a second block; it ends the exchange with -105.
        if (le64(st + 8) != data.size()) return -105;
        if (int rc = write(data)) return rc;
        if (int rc = read(st, 32)) return rc;
        code = le32(st + 4);
        return 0;
    }

    // One read exchange without faults: command, status, data, data status.
    int readCommand(uint16_t op, uint16_t cls, uint64_t size, uint32_t check, std::vector<uint8_t>& data,
                    unsigned* empties = nullptr) {
        if (int rc = write(packet(op, cls, size, check))) return rc;
        uint8_t st[32];
        if (int rc = read(st, 32, empties)) return rc;
        // The status must echo the check value of the command, which ties it to this exchange and
        // not to an earlier one.
        if (std::memcmp(st, "VAZU", 4) != 0 || le32(st + 16) != check) return -102;
        lastCode_ = le32(st + 4);
        // Code 3 still carries data: the flatbed test gets it with the last block of a page.
        if (lastCode_ != 0 && lastCode_ != 3) return -102;
        if (le64(st + 8) != size) return -103;
        data.assign(size, 0);
        if (int rc = read(data.data(), size)) return rc;
        if (int rc = read(st, 32)) return rc;
        // Only the signature and check value of the closing status are compared; its code is not
        // looked at.
        return std::memcmp(st, "VAZU", 4) == 0 && le32(st + 16) == check ? 0 : -104;
    }

private:
    // Looks at the first alternate setting of each interface and tries only the first one that is
    // not a printer. If that claim fails, claimed_ stays -1 and ready() is false.
    void claimScannerInterface(libusb_device* d) {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(d, &config) != 0) return;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface_descriptor& alt = config->interface[i].altsetting[0];
            if (alt.bInterfaceClass == LIBUSB_CLASS_PRINTER) continue;
            if (libusb_claim_interface(handle_, alt.bInterfaceNumber) == 0) claimed_ = alt.bInterfaceNumber;
            break;
        }
        libusb_free_config_descriptor(config);
    }

public:
    // Code from the first status block of the latest readCommand(), stored before the data are
    // read. writeCommand() does not touch it.
    uint32_t lastCode_ = 0;

private:
    libusb_context* ctx_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    // -1 means nothing is claimed, since 0 is a valid interface number.
    int claimed_ = -1;
    uint16_t vendor_ = 0, product_ = 0;
    uint8_t serialIndex_ = 0;
};

}  // namespace mfptest

#endif
