// The multifunction services besides scanning, with fixed contents: copy
// settings, backup data, panel information, flash areas and flash memory,
// raw sensor lines and their format, and the channels the device only
// takes in (general data, application list, fax board).
#ifndef KS_EMU_MFP_EXTRAS_H
#define KS_EMU_MFP_EXTRAS_H

#include <cstdint>
#include <vector>

#include "command_handler.h"
#include "device_information.h"
#include "violation_log.h"

namespace emu::mfp {

class MfpExtras {
public:
    static constexpr uint64_t kFlashSize = 0x140000;  // 1.25 MiB
    static constexpr uint64_t kBackupSize = 4096;

    MfpExtras(const DeviceSetup& setup, ViolationLog& violations) : setup_(setup), violations_(violations) {}

    // Answers of the reads 0x1005, 0x1006, 0x1007, 0x1040, 0x1044, 0x1045, 0x1051.
    CommandReply read(const CommandPacket& cmd);
    // Status of the command status of a write; 0x51 is taken only while
    // the flash is reserved.
    uint32_t admitWrite(const CommandPacket& cmd);
    uint32_t finishWrite(const CommandPacket& cmd, const std::vector<uint8_t>& data);
    // 0x30 and 0x31.
    void reserveFlash(bool on) { flashReserved_ = on; }

    const std::vector<uint8_t>& flash() const { return flash_; }
    // The type (Class) and data of the last fax board transfer.
    uint32_t faxType() const { return faxType_; }
    const std::vector<uint8_t>& faxData() const { return faxData_; }

private:
    CommandReply copySetting(const CommandPacket& cmd) const;
    CommandReply flashAreas(const CommandPacket& cmd);
    CommandReply rawLines(const CommandPacket& cmd) const;
    CommandReply flashRead(const CommandPacket& cmd);
    std::vector<uint8_t> rawFormat() const;
    uint16_t rawBitsPerPixel() const;
    uint8_t rawSample(const CommandPacket& cmd, uint64_t sample) const;
    CommandReply refuse(const std::string& why);
    void ensureFlash();

    DeviceSetup setup_;
    ViolationLog& violations_;
    uint16_t rawLineCount_ = 10;  // before any raw parameter
    uint16_t rawScanMode_ = 0;
    uint32_t flashAddress_ = 0;
    bool flashReserved_ = false;
    std::vector<uint8_t> flash_;
    uint32_t faxType_ = 0;
    std::vector<uint8_t> faxData_;
};

}  // namespace emu::mfp

#endif
