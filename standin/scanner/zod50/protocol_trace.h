// Record of every command exchange an emulated scanner takes part in:
// block, data length, status and sense, plus each protocol violation the
// device noticed. Written to a file for bug reports and kept in memory for
// tests that assert sequences.
#ifndef KS_SIM_PROTOCOL_TRACE_H
#define KS_SIM_PROTOCOL_TRACE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace emu {

struct TraceEntry {
    std::string device;            // the device's serial text
    std::array<uint8_t, 12> block; // the command block as received
    char direction;                // 'I' data in, 'O' data out, '-' none
    uint64_t dataLength;           // bytes of the data phase
    uint8_t status;                // status byte sent (0 good, 2 check condition)
    uint8_t senseKey;              // pending sense after a check condition
    uint16_t ascq;                 // ASC * 256 + ASCQ
    uint32_t senseInfo;            // valid byte count of an ending read
};

class ProtocolTrace {
public:
    ProtocolTrace() = default;
    ~ProtocolTrace();
    ProtocolTrace(const ProtocolTrace&) = delete;
    ProtocolTrace& operator=(const ProtocolTrace&) = delete;

    // Appends every later record to this file as text, one line each.
    bool openFile(const std::string& path);
    void record(const TraceEntry& entry);
    void violation(const std::string& device, const std::string& text);

    std::vector<TraceEntry> entries() const;
    std::vector<std::string> violations() const;
    void clear();

    // One text line of an entry, as written to the file.
    static std::string format(const TraceEntry& entry);

private:
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::vector<TraceEntry> entries_;
    std::vector<std::string> violations_;
};

}  // namespace emu

#endif
