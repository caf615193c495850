/*
 * Converts the link's header between host and wire order. Packing works on a copy and unpacking on
 * the caller's header, both through CorrectUsbipHeaderEndian. The isochronous descriptors have a
 * separate swap.
 */
#include "netlink/usbip_header.h"

#include <cstring>

#include "log/driver_log.h"
#include "os/ks_byte_order.h"

namespace {

// Swapping twice restores the value, so one function serves both directions.
void Swap32(uint32_t* v)
{
    *v = DeviceToHostDWORD(*v);
}

bool IsKnownCommand(uint32_t command)
{
    return command == USBIP_CMD_SUBMIT || command == USBIP_RET_SUBMIT;
}

}  // namespace

bool CorrectUsbipHeaderEndian(usbip_header* h, bool toWire)
{
    // The command decides about the later fields, so read it in host order.
    const uint32_t command = toWire ? h->command : DeviceToHostDWORD(h->command);
    // These fields are swapped even for an unknown command, so a false result leaves the header
    // half converted.
    Swap32(&h->command);
    Swap32(&h->seqnum);
    Swap32(&h->devid);
    Swap32(&h->direction);
    Swap32(&h->ep);
    h->function = DeviceToHostWORD(h->function);
    if (!IsKnownCommand(command)) {
        DbgPrintf(1, "unknown command in pdu header: %d", static_cast<int>(command));
        return false;
    }
    Swap32(&h->flags);
    Swap32(&h->length);
    for (uint32_t& e : h->extra)
        Swap32(&e);
    return true;
}

bool PackUsbipHeader(const usbip_header& header, uint8_t* wire)
{
    usbip_header copy = header;
    const bool ok = CorrectUsbipHeaderEndian(&copy, true);
    // The 52 bytes are written even when the result is false.
    std::memcpy(wire, &copy, sizeof(copy));
    return ok;
}

bool UnpackUsbipHeader(const uint8_t* wire, usbip_header* header)
{
    std::memcpy(header, wire, sizeof(*header));
    return CorrectUsbipHeaderEndian(header, false);
}

// The buffer must hold count * 16 bytes.
void fix_iso_desc_endian(uint8_t* descriptors, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        for (int field = 0; field < 4; ++field)
            DeviceToHostDWORDPtr(descriptors + static_cast<size_t>(i) * 16 + static_cast<size_t>(field) * 4);
    }
}
