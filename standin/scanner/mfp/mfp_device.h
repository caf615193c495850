// The multifunction device behind the packet protocol: answers each command
// from its self-description, NVRAM, lamp, PC-scanning mode and scan unit,
// and records every command the host sends out of place.
#ifndef KS_EMU_MFP_DEVICE_H
#define KS_EMU_MFP_DEVICE_H

#include <cstdint>
#include <vector>

#include "command_handler.h"
#include "mfp_extras.h"
#include "mfp_options.h"
#include "nvram_store.h"
#include "opcode_rules.h"
#include "scan_unit.h"
#include "tag_stream.h"
#include "violation_log.h"

namespace emu::mfp {

// Lamp states as the light status byte reports them.
namespace light {
constexpr uint8_t Off = 0;
constexpr uint8_t Ready = 1;
constexpr uint8_t WarmingUp = 2;
}  // namespace light

class MfpDevice : public CommandHandler {
public:
    MfpDevice(const MfpOptions& options, ViolationLog& violations);

    CommandReply begin(const CommandPacket& cmd) override;
    uint32_t finishWrite(const CommandPacket& cmd, const std::vector<uint8_t>& data) override;

    bool pcMode() const { return pcMode_; }
    uint8_t lightState() const { return light_; }
    const NvramStore& nvram() const { return nvram_; }
    const ScanUnit& scanUnit() const { return scan_; }
    const MfpExtras& extras() const { return extras_; }

private:
    CommandReply read(const CommandPacket& cmd);
    CommandReply write(const CommandPacket& cmd);
    uint32_t command(const CommandPacket& cmd);
    CommandReply streamRead(const CommandPacket& cmd, const std::vector<uint8_t>& stream);
    void switchLight(bool on);
    uint8_t readLight();
    void checkPcMode(const CommandPacket& cmd);

    ViolationLog& violations_;
    TagStream information_;
    std::vector<uint8_t> capability_;
    NvramStore nvram_;
    ScanUnit scan_;
    uint8_t light_;
    unsigned warmupReads_;
    unsigned warmupLeft_ = 0;
    bool pcMode_ = false;
    MfpExtras extras_;
};

}  // namespace emu::mfp

#endif
