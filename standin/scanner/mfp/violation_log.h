// What the host did against the protocol. The device goes on as a strict
// device would (it refuses or ignores), and keeps each violation so that a
// test can fail on it.
#ifndef KS_EMU_MFP_VIOLATION_LOG_H
#define KS_EMU_MFP_VIOLATION_LOG_H

#include <string>
#include <vector>

#include "mfp_protocol_trace.h"

namespace emu::mfp {

class ViolationLog {
public:
    explicit ViolationLog(ProtocolTrace& trace) : trace_(trace) {}
    void record(const std::string& what) {
        all_.push_back(what);
        trace_.note("!! VIOLATION", what);
    }
    const std::vector<std::string>& all() const { return all_; }

private:
    ProtocolTrace& trace_;
    std::vector<std::string> all_;
};

}  // namespace emu::mfp

#endif
