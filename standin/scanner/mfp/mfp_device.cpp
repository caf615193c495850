/*
 * Checks each incoming command against its opcode rule and routes it to the scan unit, NVRAM, lamp
 * or extras. begin() answers reads with a payload and writes with a status and a grant; a write
 * with a data phase takes effect only later, in finishWrite(). Host mistakes go to the violation
 * log, and some of them, such as a scan command outside PC-scanning mode, are recorded without
 * refusing the command. PC-scanning mode and the lamp state persist between commands.
 */
#include "mfp_device.h"

#include "device_information.h"
#include "le_bytes.h"
#include "vazu_codes.h"

namespace emu::mfp {
namespace {

constexpr size_t kMediaStatusSize = 16;

// Commands that belong inside a scan job, which starts with PC-scanning mode.
bool needsPcMode(uint16_t opcode) {
    switch (opcode) {
        case op::ReserveUnit: case op::Scan: case op::ReadImage: case op::ReleaseUnit:
        case op::SendWindow: case op::SendGamma: case op::TuneScanLength:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Members are built in declaration order, so nvram_ has to stay declared ahead of scan_, which is
// constructed with it.
MfpDevice::MfpDevice(const MfpOptions& options, ViolationLog& violations)
    : violations_(violations),
      information_(deviceInformation(options.setup)),
      capability_(capabilityBits(options.setup.capabilityBits)),
      nvram_(options.nvramPath, options.serial),
      scan_(options.feeder, nvram_, violations),
      light_(options.lightAtPowerOn),
      warmupReads_(options.warmupReads),
      extras_(options.setup, violations) {}

CommandReply MfpDevice::begin(const CommandPacket& cmd) {
    const OpcodeRule* rule = findOpcodeRule(cmd.opcode);
    CommandReply refused;
    refused.status = status::ParameterError;
    // An opcode without a rule stops here, and checkPcMode() and write() rely on that: both
    // dereference the result of findOpcodeRule() without a null test.
    if (rule == nullptr) {
        violations_.record("unknown opcode " + std::to_string(cmd.opcode));
        return refused;
    }
    const std::string problem = checkAgainstRule(*rule, cmd);
    if (!problem.empty()) {
        violations_.record(problem);
        return refused;
    }
    checkPcMode(cmd);
    return cmd.isRead() ? read(cmd) : write(cmd);
}

void MfpDevice::checkPcMode(const CommandPacket& cmd) {
    if (!pcMode_ && needsPcMode(cmd.opcode))
        violations_.record(std::string(findOpcodeRule(cmd.opcode)->name) + " outside PC-scanning mode");
}

CommandReply MfpDevice::write(const CommandPacket& cmd) {
    CommandReply r;
    const SizeRule size = findOpcodeRule(cmd.opcode)->size;
    if (size == SizeRule::None || size == SizeRule::ClassByte) {
        r.status = command(cmd);  // no data phase: the parameter, if any, is in Class
        return r;
    }
    // Admission is decided before the data phase: the grant is the full announced size or 0, never
    // a part of it.
    r.status = extras_.admitWrite(cmd);
    r.grant = r.status == status::Success ? cmd.dataSize : 0;
    return r;
}

uint32_t MfpDevice::command(const CommandPacket& cmd) {
    switch (cmd.opcode) {
        case op::ResetDevice:
            scan_.abort();
            pcMode_ = false;
            return status::Success;
        case op::ReserveUnit: return scan_.reserve();
        case op::ReleaseUnit: return scan_.release();
        case op::Scan: return scan_.scan(cmd.cls);
        case op::EnterPcMode:
            if (pcMode_) violations_.record("PC-scanning mode entered twice");
            pcMode_ = true;
            return status::Success;
        case op::LeavePcMode:
            if (!pcMode_) violations_.record("PC-scanning mode left without entering it");
            // Asked before abort(), so that the answer reflects the state the host left, not the
            // state after the clean-up.
            if (scan_.reserved()) violations_.record("PC-scanning mode left with the unit still reserved");
            scan_.abort();
            pcMode_ = false;
            return status::Success;
        case op::ReserveMfp:
            extras_.reserveFlash(true);
            return status::Success;
        case op::ReleaseMfp:
            extras_.reserveFlash(false);
            return status::Success;
        case op::WithdrawAllPaper:
            scan_.withdrawAll();
            return status::Success;
        case op::LightControl:
            switchLight(cmd.cls != 0);
            return status::Success;
        default:
            // Test unit and the commands whose effect the device does not model.
            return status::Success;
    }
}

uint32_t MfpDevice::finishWrite(const CommandPacket& cmd, const std::vector<uint8_t>& data) {
    switch (cmd.opcode) {
        case op::SendWindow: return scan_.setWindow(data.data(), information_);
        case op::SendGamma: scan_.setGamma(cmd.cls, data.data()); return status::Success;
        case op::TuneScanLength: scan_.setTuning(data.data()); return status::Success;
        case op::WriteNvram:
            if (nvram_.replace(data.data(), data.size())) return status::Success;
            violations_.record("NVRAM write refused: not a tag stream with the stored layout");
            return status::WriteNvmError;
        default:
            return extras_.finishWrite(cmd, data);
    }
}

CommandReply MfpDevice::read(const CommandPacket& cmd) {
    CommandReply r;
    switch (cmd.opcode) {
        case op::ReadImage: return scan_.readImage(cmd.dataSize);
        case op::ReadDeviceInformation: return streamRead(cmd, information_.bytes());
        case op::ReadCapability: return streamRead(cmd, capability_);
        case op::ReadNvram: return streamRead(cmd, nvram_.bytes());
        case op::ReadLightStatus: r.payload = {readLight()}; return r;
        case op::ReadMediaStatus:
            r.payload.assign(kMediaStatusSize, 0);
            r.payload[0] = scan_.mediaStatus();
            return r;
        default: return extras_.read(cmd);
    }
}

// Class 1 asks for the length alone, sent as 8 bytes; any other class gets the whole stream. A
// wrong size is recorded but does not trim the payload: a request for 256 bytes of a 300-byte
// stream still yields 300.
CommandReply MfpDevice::streamRead(const CommandPacket& cmd, const std::vector<uint8_t>& stream) {
    CommandReply r;
    if (cmd.cls == 1) {
        appendLe(r.payload, stream.size(), 8);
        return r;
    }
    if (cmd.dataSize != stream.size())
        violations_.record("stream read of " + std::to_string(cmd.dataSize) + " bytes; the stream has " +
                           std::to_string(stream.size()));
    r.payload = stream;
    return r;
}

// Only a lamp that is off starts to warm up, so a repeated switch-on neither restarts the count
// nor sends a ready lamp back to warming up. With warmupReads_ at 0 the lamp is ready at once.
void MfpDevice::switchLight(bool on) {
    if (!on) {
        light_ = light::Off;
    } else if (light_ == light::Off) {
        light_ = warmupReads_ == 0 ? light::Ready : light::WarmingUp;
        warmupLeft_ = warmupReads_;
    }
}

uint8_t MfpDevice::readLight() {
    // Warm-up is counted in status reads, not in time, so that runs repeat.
    if (light_ == light::WarmingUp) {
        // The test precedes the decrement, so a count of 2 gives two warming-up answers and the
        // third read reports ready; it also keeps the unsigned counter from wrapping below 0.
        if (warmupLeft_ == 0)
            light_ = light::Ready;
        else
            --warmupLeft_;
    }
    return light_;
}

}  // namespace emu::mfp
