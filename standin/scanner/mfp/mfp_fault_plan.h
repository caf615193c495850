// Protocol faults set per run. Each fault names the exchange it hits, by its
// number (1 for the first command of the run) or by "@0xOPCODE" (the first
// command with that opcode), and fires once.
#ifndef KS_EMU_MFP_MFP_FAULT_PLAN_H
#define KS_EMU_MFP_MFP_FAULT_PLAN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emu::mfp {

enum class Fault {
    BadCheckCode,       // a stale command status first, then the right one
    BadCheckCodeTwice,  // two command statuses with a wrong check code
    BadDataCheckCode,   // a data status with a wrong check code
    BadStatusId,        // a command status without "VAZU"
    OversizeGrant,      // a grant one byte above what the host asked
    ZlpBeforeStatus,    // zero-length packets before the command status (count as argument)
    ShortPass,          // a data pass cut short by a zero-length packet
    ErrorStatus,        // the command status carries the argument as its code
};

struct FaultSpec {
    Fault fault;
    bool byOpcode = false;
    uint64_t target = 0;  // exchange number or opcode
    uint64_t argument = 0;
    bool used = false;
};

class FaultPlan {
public:
    void add(const FaultSpec& spec) { specs_.push_back(spec); }
    // The fault's argument when it hits this exchange; it is then spent.
    std::optional<uint64_t> take(Fault fault, uint64_t exchange, uint16_t opcode);

    // Parses "N", "N:ARG", "@0xOP" or "@0xOP:ARG"; false when malformed.
    static bool parseSpec(Fault fault, const std::string& value, uint64_t defaultArgument, FaultSpec& out);

private:
    std::vector<FaultSpec> specs_;
};

}  // namespace emu::mfp

#endif
