// Opcodes and status codes of the packet protocol, as the device uses them.
#ifndef KS_EMU_MFP_VAZU_CODES_H
#define KS_EMU_MFP_VAZU_CODES_H

#include <cstdint>

namespace emu::mfp {

// Bit 12 of an opcode: the data flow from the device to the host.
constexpr uint16_t kOpReadFlag = 0x1000;

namespace op {
constexpr uint16_t TestUnit = 0x00;
constexpr uint16_t ResetDevice = 0x10;
constexpr uint16_t ReserveUnit = 0x16;
constexpr uint16_t ReleaseUnit = 0x17;
constexpr uint16_t EnterPcMode = 0x18;
constexpr uint16_t LeavePcMode = 0x19;
constexpr uint16_t WithdrawAllPaper = 0x1A;
constexpr uint16_t Scan = 0x1B;
constexpr uint16_t SendWindow = 0x24;
constexpr uint16_t SendGamma = 0x25;
constexpr uint16_t LightControl = 0x26;
constexpr uint16_t SendRawParameter = 0x27;
constexpr uint16_t GeneralWrite = 0x28;
constexpr uint16_t FlashParam = 0x29;
constexpr uint16_t SendFinish = 0x2A;
constexpr uint16_t EnableScanFunction = 0x2C;
constexpr uint16_t TuneScanLength = 0x2D;
constexpr uint16_t ReserveMfp = 0x30;
constexpr uint16_t ReleaseMfp = 0x31;
constexpr uint16_t SendApp = 0x40;
constexpr uint16_t BackupFinish = 0x44;
constexpr uint16_t LockStatus = 0x4B;
constexpr uint16_t CopyControl = 0x4C;
constexpr uint16_t CopyModeChange = 0x4D;
constexpr uint16_t MfpBinding = 0x4E;
constexpr uint16_t WriteNvram = 0x50;
constexpr uint16_t WriteFlash = 0x51;
constexpr uint16_t FaxBoard = 0x52;
constexpr uint16_t PowerOff = 0x53;
constexpr uint16_t ReadImage = 0x1000;
constexpr uint16_t ReadDeviceInformation = 0x1001;
constexpr uint16_t ReadCapability = 0x1002;
constexpr uint16_t ReadLightStatus = 0x1003;
constexpr uint16_t ReadMediaStatus = 0x1004;
constexpr uint16_t ReadRawFormat = 0x1005;
constexpr uint16_t ReadRawData = 0x1006;
constexpr uint16_t ReadFlashInfo = 0x1007;
constexpr uint16_t ReadPanelInfo = 0x1040;
constexpr uint16_t BackupToPc = 0x1044;
constexpr uint16_t ReadMfpSetting = 0x1045;
constexpr uint16_t ReadNvram = 0x1050;
constexpr uint16_t ReadFlash = 0x1051;
}  // namespace op

// Status codes the device puts into a status block. Below 2000 a code is a
// condition the exchange goes on with; from 2000 on it is an error.
namespace status {
constexpr uint32_t Success = 0;
constexpr uint32_t MultiFeed = 2;
constexpr uint32_t EndOfPage = 3;
constexpr uint32_t ScannerBusy = 2001;
constexpr uint32_t ParameterError = 2005;
constexpr uint32_t LockError = 2008;
constexpr uint32_t PaperJam = 2013;
constexpr uint32_t AdfCoverOpen = 2014;
constexpr uint32_t NoPaper = 2015;
constexpr uint32_t SystemError = 2023;
constexpr uint32_t WriteNvmError = 2024;
constexpr uint32_t FlatbedCoverOpen = 3007;
}  // namespace status

}  // namespace emu::mfp

#endif
