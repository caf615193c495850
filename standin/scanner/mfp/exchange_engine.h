// The device side of one packet exchange after another: takes command
// packets and write data from the bulk OUT pipe, queues status blocks and
// read data for the bulk IN pipe, serves the re-sent packet for the rest of
// a read, injects the planned faults and records what the host does wrong.
#ifndef KS_EMU_MFP_EXCHANGE_ENGINE_H
#define KS_EMU_MFP_EXCHANGE_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "command_handler.h"
#include "mfp_fault_plan.h"
#include "mfp_protocol_trace.h"
#include "violation_log.h"

namespace emu::mfp {

class ExchangeEngine {
public:
    ExchangeEngine(CommandHandler& handler, FaultPlan& faults, ProtocolTrace& trace, ViolationLog& violations,
                   uint64_t maxGrant);

    void hostWrote(const uint8_t* data, size_t size);
    // Bytes handed to the host (0 for a zero-length packet), or nothing
    // when the device has nothing to send.
    std::optional<size_t> hostReads(uint8_t* buffer, size_t size);

    uint64_t exchanges() const { return exchangeCount_; }

private:
    enum class Phase { Idle, AwaitWriteData, AwaitResend };

    struct Block {
        std::string kind;  // "CSTAT", "DATA", "DSTAT", "ZLP"
        std::vector<uint8_t> bytes;
        size_t sent = 0;
    };

    struct Exchange {
        CommandPacket first;
        uint64_t number = 0;
        bool faulted = false;  // the host may rightly give up on it
        CommandReply reply;
        uint64_t writeGrant = 0;
        uint64_t expectedSize = 0;  // DataSize of the next re-sent packet
        uint16_t expectedRetry = 0;
    };

    void onCommand(const uint8_t* data, size_t size);
    void onWriteData(const uint8_t* data, size_t size);
    void startCommand(const CommandPacket& cmd);
    void rejectPacket(uint32_t checkCode, const std::string& problem);
    bool isResend(const CommandPacket& cmd) const;
    void checkResend(const CommandPacket& cmd);
    void startRead();
    void startWrite(const CommandPacket& cmd);
    void servePass(const CommandPacket& cmd);
    bool injectStatusFaults(const CommandPacket& cmd);
    void queueCommandStatus(uint32_t code, uint64_t grant, uint32_t checkCode);
    void queueDataStatus(uint32_t code, uint64_t size, uint32_t checkCode);
    void queue(const std::string& kind, std::vector<uint8_t> bytes);
    void fault(const std::string& what);
    void dropUnreadOutput();

    CommandHandler& handler_;
    FaultPlan& faults_;
    ProtocolTrace& trace_;
    ViolationLog& violations_;
    uint64_t maxGrant_;

    Phase phase_ = Phase::Idle;
    Exchange ex_;
    bool haveExchange_ = false;
    uint64_t exchangeCount_ = 0;
    std::deque<Block> out_;
    bool idleReadReported_ = false;
};

}  // namespace emu::mfp

#endif
