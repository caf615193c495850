// What the exchange engine asks of the device behind it: an answer per
// command. The engine deals with passes, grants, status blocks and faults.
#ifndef KS_EMU_MFP_COMMAND_HANDLER_H
#define KS_EMU_MFP_COMMAND_HANDLER_H

#include <cstdint>
#include <vector>

#include "command_packet.h"

namespace emu::mfp {

struct CommandReply {
    // Code of the command status. From 2000 on, and the multi-feed code 2,
    // the command ends there without a data phase.
    uint32_t status = 0;
    // Reads: the whole answer, at most the bytes asked; shorter only at an
    // end of page (or when the host asked for more than exists).
    std::vector<uint8_t> payload;
    bool endOfPage = false;
    // Writes: the bytes the device takes (0 for none).
    uint64_t grant = 0;
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual CommandReply begin(const CommandPacket& cmd) = 0;
    // The data of a write, exactly the granted bytes; returns the code of
    // the data status.
    virtual uint32_t finishWrite(const CommandPacket& cmd, const std::vector<uint8_t>& data) = 0;
};

}  // namespace emu::mfp

#endif
