// The device's non-volatile memory: one tag stream, read whole (opcode
// 0x1050) and written back whole (opcode 0x50). When a file is given it
// holds the memory across runs and is rewritten after every change.
#ifndef KS_EMU_MFP_NVRAM_STORE_H
#define KS_EMU_MFP_NVRAM_STORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tag_stream.h"

namespace emu::mfp {

namespace nvtag {
constexpr uint32_t SerialNumber = 0x10001;
constexpr uint32_t FormalName = 0x10002;
constexpr uint32_t IdentifyInfo = 0x10003;
constexpr uint32_t FlatbedScanCount = 0x10004;
constexpr uint32_t AdfSingleScanCount = 0x10005;
constexpr uint32_t AdfDuplexScanCount = 0x10006;
constexpr uint32_t PadScanCount = 0x10007;
constexpr uint32_t RollerCount = 0x10008;
constexpr uint32_t MultifeedCount = 0x10009;
constexpr uint32_t JamCount = 0x1000A;
constexpr uint32_t FirstEdge = 0x1000B;
constexpr uint32_t LastEdge = 0x10010;
constexpr uint32_t PowerSavingSeconds = 0x10011;
constexpr uint32_t BornYear = 0x10012;
constexpr uint32_t FirstScanDay = 0x10017;
constexpr uint32_t FactoryVendor = 0x10024;
constexpr uint32_t FactoryCode = 0x10025;
constexpr uint32_t FactoryModel = 0x10026;
constexpr uint32_t VerticalMagnification = 0x1005D;
}  // namespace nvtag

class NvramStore {
public:
    // Loads `path` when it holds a valid stream, else starts from the
    // factory contents; an empty path keeps the memory in this run only.
    NvramStore(std::string path, const std::string& serial);

    std::vector<uint8_t> bytes() const { return stream_.bytes(); }
    uint64_t size() const { return stream_.size(); }
    const TagStream& stream() const { return stream_; }

    // A write from the host must keep the stored layout (it edits the
    // stream in place); anything else is refused and nothing changes.
    bool replace(const uint8_t* data, size_t size);
    void addToCounter(uint32_t tag, uint64_t n);

    // Why the file could not be used, empty when it could.
    const std::string& loadProblem() const { return loadProblem_; }

    static TagStream factoryContents(const std::string& serial);

private:
    void persist();

    std::string path_;
    TagStream stream_;
    std::string loadProblem_;
};

}  // namespace emu::mfp

#endif
