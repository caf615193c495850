// Transfer kinds and fixed request values of the network link.
#ifndef KS_NETLINK_TK_IO_TYPES_H
#define KS_NETLINK_TK_IO_TYPES_H

#include <cstdint>

enum TKIOTYPE {
    TKIO_CONTROL_OUT = 0,
    TKIO_BULK_IN = 1,
    TKIO_BULK_OUT = 2,
    TKIO_INTERRUPT_IN = 3,
};

constexpr uint16_t TK_FUNCTION_CONTROL_OUT = 0x17;
constexpr uint16_t TK_FUNCTION_BULK = 0x09;
constexpr uint16_t TK_FUNCTION_GET_DESCRIPTOR = 0x0B;
constexpr uint32_t TK_DEVICE_ID = 1;
constexpr uint32_t TK_FLAGS = 2;

// The vendor request that carries a command block (as over USB), length 12.
constexpr uint8_t TK_COMMAND_SETUP[8] = {0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00};

// Bulk-in pieces by TLK.json's DeviceType.
constexpr uint32_t TK_PIECE_SIZE_SMALL = 65536;
constexpr uint32_t TK_PIECE_SIZE_LARGE = 131072;

#endif
