// The 52-byte request and reply header of the network link, modelled on
// USB/IP. In memory the fields are in host order; on the wire every field is
// big-endian except the 16-bit field at offset 22 and the setup packet,
// which travel as they stand.
#ifndef KS_NETLINK_USBIP_HEADER_H
#define KS_NETLINK_USBIP_HEADER_H

#include <cstddef>
#include <cstdint>

constexpr uint32_t USBIP_CMD_SUBMIT = 1;
constexpr uint32_t USBIP_RET_SUBMIT = 3;
constexpr size_t USBIP_HEADER_SIZE = 52;

#pragma pack(push, 1)
struct usbip_header {
    uint32_t command;
    uint32_t seqnum;
    uint32_t devid;
    uint32_t direction;  // 0 out, 1 in
    uint32_t ep;         // endpoint number, 0 for control
    uint16_t function;   // 0x17 control out, 0x09 bulk or interrupt, 0x0B get descriptor
    uint16_t reserved;   // 0, never swapped
    uint32_t flags;
    uint32_t length;     // data length
    uint32_t extra[3];
    uint8_t setup[8];
};
#pragma pack(pop)
static_assert(sizeof(usbip_header) == USBIP_HEADER_SIZE, "the header is 52 bytes");
static_assert(offsetof(usbip_header, function) == 20, "function at 20");
static_assert(offsetof(usbip_header, flags) == 24, "flags at 24");
static_assert(offsetof(usbip_header, length) == 28, "length at 28");
static_assert(offsetof(usbip_header, setup) == 44, "setup packet at 44");

// Host order to wire order (toWire) or back, in place. The fields at 24 to 40
// are swapped only for commands 1 and 3; another command logs "unknown
// command in pdu header: %d" and gives false.
bool CorrectUsbipHeaderEndian(usbip_header* header, bool toWire);

// Encodes a host-order header into 52 wire bytes.
bool PackUsbipHeader(const usbip_header& header, uint8_t* wire);
// Decodes 52 wire bytes; false when the command is unknown.
bool UnpackUsbipHeader(const uint8_t* wire, usbip_header* header);

// Swaps the four 32-bit fields of each 16-byte isochronous packet descriptor.
void fix_iso_desc_endian(uint8_t* descriptors, uint32_t count);

#endif
