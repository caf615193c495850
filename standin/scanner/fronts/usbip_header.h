// The 52-byte request and reply header of the network link (modelled on
// USB/IP): 32-bit fields big-endian on the wire, 16-bit function, the setup
// packet as bytes.
#ifndef KS_SIM_USBIP_HEADER_H
#define KS_SIM_USBIP_HEADER_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace emu {

struct UsbipHeader {
    static constexpr size_t kSize = 52;
    static constexpr uint32_t kRequest = 1, kReply = 3;
    static constexpr uint16_t kControlOut = 0x17, kBulk = 0x09, kGetDescriptor = 0x0B;

    uint32_t command = 0, seqnum = 0, devid = 0, direction = 0, endpoint = 0;
    uint16_t function = 0, reserved = 0;
    uint32_t flags = 0, length = 0, extra[3] = {0, 0, 0};
    std::array<uint8_t, 8> setup{};

    static UsbipHeader decode(const uint8_t* wire);
    std::array<uint8_t, kSize> encode() const;
};

}  // namespace emu

#endif
