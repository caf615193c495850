// The protocol trace: one line per transfer (every packet, status block and
// data phase, zero-length packets included), per injected fault and per
// protocol violation, for bug reports and tests.
#ifndef KS_EMU_MFP_PROTOCOL_TRACE_H
#define KS_EMU_MFP_PROTOCOL_TRACE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace emu::mfp {

class ProtocolTrace {
public:
    // An empty path traces nothing.
    explicit ProtocolTrace(const std::string& path);
    ~ProtocolTrace();
    ProtocolTrace(const ProtocolTrace&) = delete;
    ProtocolTrace& operator=(const ProtocolTrace&) = delete;

    bool enabled() const { return file_ != nullptr; }
    // "H>D" or "D>H", a short kind ("CMD", "CSTAT", "DATA", "DSTAT", "ZLP")
    // with its decoded fields, and the first bytes in hex.
    void transfer(const char* direction, const std::string& what, const uint8_t* data, size_t size);
    void note(const char* tag, const std::string& text);

private:
    std::FILE* file_ = nullptr;
    uint64_t sequence_ = 0;
};

}  // namespace emu::mfp

#endif
