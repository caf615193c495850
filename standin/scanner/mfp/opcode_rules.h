// The opcodes the device knows, with the Class values and announced data
// sizes the host must use for each; anything else the device refuses.
#ifndef KS_EMU_MFP_OPCODE_RULES_H
#define KS_EMU_MFP_OPCODE_RULES_H

#include <cstdint>
#include <string>

#include "command_packet.h"

namespace emu::mfp {

enum class SizeRule {
    None,       // DataSize 0, no data phase
    ClassByte,  // the parameter travels in Class; DataSize 1, no data phase
    Fixed,      // exactly `bytes`
    Stream,     // Class 1: 8-byte size query; Class 0: the stream itself
    Any,        // at least one byte
    AnyOrNone,  // any size: a read of no bytes is answered with none
};

struct OpcodeRule {
    uint16_t opcode;
    const char* name;
    SizeRule size;
    uint64_t bytes;
    uint16_t maxClass;
};

const OpcodeRule* findOpcodeRule(uint16_t opcode);
// Why the packet does not fit its rule; empty when it does.
std::string checkAgainstRule(const OpcodeRule& rule, const CommandPacket& cmd);

}  // namespace emu::mfp

#endif
