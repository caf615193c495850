/*
 * Holds the table of opcodes the device answers and judges a command packet against its row. A
 * caller looks the row up with findOpcodeRule, then passes it with the packet to checkAgainstRule,
 * which compares the Class first and the announced size second. The verdict is a text for the log,
 * and an empty text means the packet fits. Both functions work on constant data and keep no state
 * between calls.
 */
#include "opcode_rules.h"

#include "vazu_codes.h"

namespace emu::mfp {
namespace {

// The fourth column is compared only for Fixed rows; the other size rules carry their own limits
// in the switch below. The last column is the highest Class let through, so 0xFF admits any
// one-byte parameter and the Stream rows need 1 for their size query.
constexpr OpcodeRule kRules[] = {
    {op::TestUnit, "TestUnit", SizeRule::None, 0, 0},
    {op::ResetDevice, "ResetDevice", SizeRule::None, 0, 0},
    {op::ReserveUnit, "ReserveUnit", SizeRule::None, 0, 0},
    {op::ReleaseUnit, "ReleaseUnit", SizeRule::None, 0, 0},
    {op::EnterPcMode, "SwitchToPCScanningMode", SizeRule::None, 0, 0},
    {op::LeavePcMode, "ReleasePCScanningMode", SizeRule::None, 0, 0},
    {op::WithdrawAllPaper, "WithdrawAllPaperInADF", SizeRule::None, 0, 0},
    {op::Scan, "Scan", SizeRule::None, 0, 1},
    {op::SendWindow, "SendScanWindow", SizeRule::Fixed, 64, 0},
    {op::SendGamma, "SendGammaTable", SizeRule::Fixed, 512, 3},
    {op::LightControl, "SendLightControl", SizeRule::ClassByte, 1, 1},
    {op::SendRawParameter, "SendRawParameter", SizeRule::Fixed, 32, 0},
    {op::GeneralWrite, "SendGeneralCommand", SizeRule::Any, 0, 0},
    {op::FlashParam, "MFPSendFlashRAMparam", SizeRule::Fixed, 64, 0},
    {op::SendFinish, "SendFinish", SizeRule::None, 0, 0},
    {op::EnableScanFunction, "EnableScanFunction", SizeRule::None, 0, 0},
    {op::TuneScanLength, "SendTuneScanLength", SizeRule::Fixed, 8, 0},
    {op::ReserveMfp, "ReserveMFP", SizeRule::None, 0, 0},
    {op::ReleaseMfp, "ReleaseMFP", SizeRule::None, 0, 0},
    {op::SendApp, "MFPSendApp", SizeRule::Any, 0, 1},
    {op::BackupFinish, "MFPBackupFinish", SizeRule::Fixed, 4, 0},
    {op::LockStatus, "SendLockStatus", SizeRule::ClassByte, 1, 0xFF},
    {op::CopyControl, "SendCopyControl", SizeRule::ClassByte, 1, 0xFF},
    {op::CopyModeChange, "CopyModeChange", SizeRule::ClassByte, 1, 0xFF},
    {op::MfpBinding, "SendMFPBinding", SizeRule::ClassByte, 1, 0xFF},
    {op::WriteNvram, "SendNVMData", SizeRule::Any, 0, 0},
    {op::WriteFlash, "MFPWriteFlashRAMData", SizeRule::Any, 0, 0},
    {op::FaxBoard, "SendGeneralCommand (fax board)", SizeRule::Any, 0, 0xFFFF},
    {op::PowerOff, "SendMFPPowerOFF", SizeRule::ClassByte, 1, 0xFF},
    {op::ReadImage, "ReadImage", SizeRule::Any, 0, 0},
    {op::ReadDeviceInformation, "ReadDeviceInformation", SizeRule::Stream, 0, 1},
    {op::ReadCapability, "ReadDeviceCapability", SizeRule::Stream, 0, 1},
    {op::ReadLightStatus, "ReadLightStatus", SizeRule::Fixed, 1, 0},
    {op::ReadMediaStatus, "ReadMediaStatus", SizeRule::Fixed, 16, 0},
    {op::ReadRawFormat, "ReadRawFormat", SizeRule::Fixed, 38, 0},
    {op::ReadRawData, "ReadRawData", SizeRule::Any, 0, 3},
    {op::ReadFlashInfo, "MFPReadFlashRAMCount/InfoArray", SizeRule::Any, 0, 1},
    {op::ReadPanelInfo, "MFPReadPanelInfo", SizeRule::Fixed, 40, 0},
    {op::BackupToPc, "MFPBackupToPC", SizeRule::AnyOrNone, 0, 1},
    {op::ReadMfpSetting, "ReadMFPSetting", SizeRule::AnyOrNone, 0, 2},
    {op::ReadNvram, "ReadNVRAM", SizeRule::Stream, 0, 1},
    {op::ReadFlash, "MFPReadFlashRAMData", SizeRule::AnyOrNone, 0, 0},
};

}  // namespace

// Searches in table order and returns a pointer into the constant table, so it stays valid for the
// whole run. An unknown opcode gives null, which the caller must rule out before it forms the
// reference checkAgainstRule takes.
const OpcodeRule* findOpcodeRule(uint16_t opcode) {
    for (const auto& r : kRules)
        if (r.opcode == opcode) return &r;
    return nullptr;
}

std::string checkAgainstRule(const OpcodeRule& rule, const CommandPacket& cmd) {
    const std::string name = rule.name;
    // Class is only bounded from above, and a packet wrong in both respects is reported for its
    // Class alone. Scan allows up to 1, so Class 2 yields "Scan with Class 2".
    if (cmd.cls > rule.maxClass) return name + " with Class " + std::to_string(cmd.cls);
    const std::string size = std::to_string(cmd.dataSize);
    switch (rule.size) {
        case SizeRule::None:
            if (cmd.dataSize != 0) return name + " announces " + size + " data bytes, 0 expected";
            break;
        case SizeRule::ClassByte:
            if (cmd.dataSize != 1) return name + " announces " + size + " data bytes, 1 expected";
            break;
        case SizeRule::Fixed:
            // SendWindow with 60 bytes gives "SendScanWindow announces 60 data bytes, 64
            // expected".
            if (cmd.dataSize != rule.bytes)
                return name + " announces " + size + " data bytes, " + std::to_string(rule.bytes) + " expected";
            break;
        case SizeRule::Stream:
            // Stream rows all have a highest Class of 1, so these two tests cover every packet
            // that gets here. The real length of the stream is not compared.
            if (cmd.cls == 1 && cmd.dataSize != 8) return name + " size query for " + size + " bytes, 8 expected";
            if (cmd.cls == 0 && cmd.dataSize == 0) return name + " stream read of 0 bytes";
            break;
        case SizeRule::Any:
            if (cmd.dataSize == 0) return name + " announces no data";
            break;
        case SizeRule::AnyOrNone:
            break;
    }
    return {};
}

}  // namespace emu::mfp
