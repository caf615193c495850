// The companion service's greeting: a refusal ("BUSY", "BUSY_...",
// "HAVEREALDEVICEPLUGIN", "NODEVICE") or the identity "VID&PID&serial" of the
// device it relays. All comparisons ignore letter case.
#ifndef KS_NETLINK_GREETING_H
#define KS_NETLINK_GREETING_H

#include <cstddef>
#include <cstdint>

// Largest greeting taken in one receive.
constexpr size_t NETLINK_GREETING_MAX = 126;

enum NetLinkGreetingStatus {
    NETLINK_GREETING_PASS = 0,
    NETLINK_GREETING_MISMATCH = 4,  // another device, or no greeting
    NETLINK_GREETING_NODEVICE = 5,
    NETLINK_GREETING_BUSY = 6,
    NETLINK_GREETING_REAL_DEVICE = 7,
};

// Classifies `length` bytes of greeting (need not be terminated; at most
// NETLINK_GREETING_MAX are looked at) against the expected identity.
NetLinkGreetingStatus CheckNetLinkGreeting(const char* text, size_t length, uint16_t vid, uint16_t pid,
                                           const char* serial);

#endif
