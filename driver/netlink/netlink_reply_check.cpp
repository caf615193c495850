/*
 * Decodes a reply header and refuses it at the first mismatch, so that the caller reads no data
 * after it.
 */
#include "netlink/netlink_reply_check.h"

#include "log/driver_log.h"

bool CheckReplyHeader(const uint8_t* wire, uint32_t sequence, uint32_t expectedLength, bool outDirection,
                      usbip_header* reply)
{
    if (!UnpackUsbipHeader(wire, reply) || reply->command != USBIP_RET_SUBMIT) {
        DbgPrintf(1, "error receive wrong command %u", reply->command);
        return false;
    }
    if (reply->seqnum != sequence) {
        DbgPrintf(1, "error receive wrong seqnum");
        return false;
    }
    // Incoming data must match exactly because the caller then reads just that many bytes: 100
    // announced for 512 asked is refused.
    const bool lengthOk = outDirection ? (reply->length == 0 || reply->length == expectedLength)
                                       : reply->length == expectedLength;
    if (!lengthOk) {
        DbgPrintf(1, "error receive wrong length %u, expected %u", reply->length, expectedLength);
        return false;
    }
    return true;
}
