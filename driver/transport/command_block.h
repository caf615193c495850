// The twelve-byte command blocks of the device protocol. Every multi-byte
// field is big-endian; bytes 1-2 always carry the control identifier.
#ifndef KS_COMMAND_BLOCK_H
#define KS_COMMAND_BLOCK_H

#include <cstddef>
#include <cstdint>

constexpr size_t KS_COMMAND_BLOCK_SIZE = 12;

enum KsOpcode : uint8_t {
    KS_OP_INQUIRY = 0xE2,
    KS_OP_REQUEST_SENSE = 0xE3,
    KS_OP_SET_WINDOW = 0xE4,
    KS_OP_RESERVE_UNIT = 0xE6,
    KS_OP_RELEASE_UNIT = 0xE7,
    KS_OP_MEDIA_CHECK = 0xE8,
    KS_OP_READ = 0xA8,
    KS_OP_SEND = 0xAA,
};

// One stored block per command, in this order.
enum KsCommandSlot {
    KS_CMD_REQUEST_SENSE,
    KS_CMD_MEDIA_CHECK,
    KS_CMD_INQUIRY,
    KS_CMD_RESERVE_UNIT,
    KS_CMD_RELEASE_UNIT,
    KS_CMD_SET_WINDOW,
    KS_CMD_READ,
    KS_CMD_SEND,
    KS_CMD_COUNT
};

// Typed reads whose data do not begin with the control identifier.
constexpr uint16_t KS_DATATYPE_RAW_DATA = 0x009A;
constexpr uint16_t KS_DATATYPE_BACKGROUND = 0x009B;
constexpr uint16_t KS_DATATYPE_DATE_TIME = 0x00A8;
constexpr uint16_t KS_DATATYPE_NVM_RECORD = 0x0069;
constexpr uint16_t KS_DATATYPE_RESET = 0x00FF;

inline void PutBe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void PutBe24(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}

inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint16_t GetBe16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t GetBe24(const uint8_t* p)
{
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

inline uint32_t GetBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

#endif
