// Finds the scanner's endpoints in a USB configuration descriptor set that
// came from the network peer.
#ifndef KS_NETLINK_USB_ENDPOINT_WALK_H
#define KS_NETLINK_USB_ENDPOINT_WALK_H

#include <cstddef>
#include <cstdint>

struct NetLinkEndpoints {
    uint8_t bulkIn;       // endpoint numbers 0-15, without the direction bit
    uint8_t bulkOut;
    uint8_t interruptIn;
};

// The endpoints of the first interface that is not a printer interface
// (class 7). The walk follows each descriptor's own length and never
// leaves the `length` bytes given; without such an interface all three
// are 0.
NetLinkEndpoints FindScannerEndpoints(const uint8_t* configuration, size_t length);

#endif
