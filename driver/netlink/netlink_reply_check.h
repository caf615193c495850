// Checks of a reply header from the network peer, before any data that
// follows it is read or used.
#ifndef KS_NETLINK_REPLY_CHECK_H
#define KS_NETLINK_REPLY_CHECK_H

#include <cstdint>

#include "netlink/usbip_header.h"

// Decodes 52 wire bytes into `reply` and accepts them when the command is a
// reply, the sequence number is the request's and the length fits: for data
// coming in it must equal `expectedLength`; for data going out the peer may
// report 0 or the length sent.
bool CheckReplyHeader(const uint8_t* wire, uint32_t sequence, uint32_t expectedLength, bool outDirection,
                      usbip_header* reply);

#endif
