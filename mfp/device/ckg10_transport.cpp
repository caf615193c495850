/*
 * Binds each slot of the transport to its USBIOFile counterpart, so search, connection and release
 * all use the same USB layer.
 */
#include "device/ckg10_transport.h"

CKG10Transport CKG10Transport::usb() {
    CKG10Transport t;
    t.findScanner = &USBIOFile::FindScanner;
    t.openConnection = [](std::uint16_t vid, std::uint16_t pid) { return std::make_unique<USBIOFile>(vid, pid); };
    t.closeSearch = &USBIOFile::CloseDevice;
    t.heldElsewhere = &USBIOFile::HeldElsewhere;
    t.selectScanner = &USBIOFile::SelectScanner;
    return t;
}
