/*
 * Sorts a greeting by trying the refusal words first and the identity last; whatever fits neither,
 * an empty text included, is a mismatch.
 */
#include "netlink/netlink_greeting.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "log/driver_log.h"

NetLinkGreetingStatus CheckNetLinkGreeting(const char* text, size_t length, uint16_t vid, uint16_t pid,
                                           const char* serial)
{
    // A terminated copy: the peer's bytes carry no terminator of their own.
    char greeting[NETLINK_GREETING_MAX + 1] = {};
    if (length > NETLINK_GREETING_MAX)
        length = NETLINK_GREETING_MAX;
    if (text != nullptr)
        std::memcpy(greeting, text, length);
    // "BUSY" must match whole or be followed by an underscore: "BUSYX" goes on to the identity
    // parse and fails there.
    if (strcasecmp(greeting, "BUSY") == 0 || strncasecmp(greeting, "BUSY_", 5) == 0)
        return NETLINK_GREETING_BUSY;
    if (strcasecmp(greeting, "HAVEREALDEVICEPLUGIN") == 0)
        return NETLINK_GREETING_REAL_DEVICE;
    if (strcasecmp(greeting, "NODEVICE") == 0)
        return NETLINK_GREETING_NODEVICE;
    unsigned int peerVid = 0;
    unsigned int peerPid = 0;
    // The serial field is bounded by its buffer, whatever the peer sent.
    char peerSerial[NETLINK_GREETING_MAX + 1] = {};
    // "1234&5678&AB12" yields 0x1234, 0x5678 and "AB12". The IDs are read into wider integers, so
    // 11234 is not cut down to match 1234.
    const bool parsed = std::sscanf(greeting, "%x&%x&%126s", &peerVid, &peerPid, peerSerial) == 3;
    if (parsed && peerVid == vid && peerPid == pid && serial != nullptr && strcasecmp(peerSerial, serial) == 0) {
        DbgPrintf(2, " NetLink check pass!");
        return NETLINK_GREETING_PASS;
    }
    DbgPrintf(1, " NetLink check fail!! = %s", greeting);
    return NETLINK_GREETING_MISMATCH;
}
