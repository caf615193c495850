// How a device is attached; the value selects the identity layout of a
// device record and the text form of its target identifier.
#ifndef KS_LINK_TYPES_H
#define KS_LINK_TYPES_H

#include <cstdint>

enum KsLinkType : uint32_t {
    KS_LINK_NONE = 0,
    KS_LINK_USB = 1,
    KS_LINK_SCSI = 2,
    KS_LINK_FIREWIRE = 3,
    KS_LINK_DUAL_USB = 0x101,
    KS_LINK_TCPIP = 0x201,
    KS_LINK_VIRTUAL_USB = 0xF01,  // a USB device reached through the network link
};

#endif
