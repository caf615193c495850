// How CKG10 reaches its device: the device search and the connection it
// opens afterwards. The driver uses USB; tests put a scripted device here.
#ifndef KSMFP_CKG10_TRANSPORT_H
#define KSMFP_CKG10_TRANSPORT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "usb/usb_io_file.h"

struct CKG10Transport {
    std::function<bool(std::uint16_t vid, std::uint16_t pid)> findScanner;
    std::function<std::unique_ptr<USBIOFile>(std::uint16_t vid, std::uint16_t pid)> openConnection;
    // Releases what the search opened when no connection took it over.
    std::function<void()> closeSearch;
    // True when the last search found the device held by another process.
    std::function<bool()> heldElsewhere;
    // Moves the connection to the device with this serial number.
    std::function<USBIOFile::Selection(std::uint16_t vid, std::uint16_t pid, const std::string& serial)>
        selectScanner;

    static CKG10Transport usb();
};

#endif
