// The two fixed blocks of the packet protocol: the 64-byte command packet
// the host sends and the 32-byte status block the device answers with.
#ifndef KS_EMU_MFP_COMMAND_PACKET_H
#define KS_EMU_MFP_COMMAND_PACKET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emu::mfp {

constexpr size_t kCommandSize = 64;
constexpr size_t kStatusSize = 32;
constexpr char kCommandId[] = "#VAZU123";  // 8 characters, no terminator on the wire
constexpr char kStatusId[] = "VAZU";       // 4 characters

struct CommandPacket {
    uint64_t dataSize = 0;
    uint32_t checkCode = 0;
    uint16_t opcode = 0;
    uint16_t cls = 0;
    uint16_t retry = 0;

    bool isRead() const { return (opcode & 0x1000) != 0; }
};

struct ParsedCommand {
    bool ok = false;         // a command packet the device can act on
    CommandPacket packet;    // check code is filled whenever 20 bytes arrived
    std::string problem;     // why it is not, or what is wrong with it
};

ParsedCommand parseCommand(const uint8_t* data, size_t size);

std::vector<uint8_t> statusBlock(uint32_t code, uint64_t dataSize, uint32_t checkCode);

std::string describe(const CommandPacket& c);

}  // namespace emu::mfp

#endif
