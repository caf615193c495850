// Default bodies of the driver interface: a result and nothing else,
// except the status reads, which read and clear the last errors.
#include "interface/ksapi_driver_interface.h"

#include "interface/error_code_map.h"
#include "os/debug.h"

// Keeps the last error in two forms and supplies the fallback result of the virtual operations.
// setLastErrors translates one internal code into a 32-bit and an 8-bit value, each held in its
// own atomic field. GetScannerStatus later drains the byte and GetScannerStatusEx the wide value,
// so each form of an error is reported once. The other bodies touch neither their arguments nor
// the error fields: a derived class that does not override an operation gets a fixed answer, and a
// FALSE from here leaves no error code behind.
void KSAPI_Driver_Interface::setLastErrors(std::uint32_t internalCode) {
    // The two forms are written by separate atomic stores, the wide one first, so a reader on
    // another thread can see the new wide value while the byte is still the earlier one.
    m_dwLastError = KSMFP2KSAPI_dwErrorCode(internalCode);
    m_byLastError = KSMFP2KSAPI_byErrorCode(internalCode);
}

// The exported InitializeDriver passes this FALSE on as its own result, so a driver class has to
// override the operation for a start to succeed.
BOOL KSAPI_Driver_Interface::InitializeDriver() { return FALSE; }
BOOL KSAPI_Driver_Interface::InitializeScanner() { return FALSE; }
BOOL KSAPI_Driver_Interface::SetGammaTable(BYTE*, BYTE, WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetScannerAbility(LPSCANNERABILITY) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetScannerAbilityEx(LPSCANNERABILITYEX) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadNVMData(LPNVMDATA) { return FALSE; }
BOOL KSAPI_Driver_Interface::WriteNVMData(LPNVMDATA) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetScanParameter(LPSCANPARAMETER) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadScan(BYTE*, BYTE*, DWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadScanEx(IO_STATUS*) { return FALSE; }
BOOL KSAPI_Driver_Interface::StartScanJob(bool) { return FALSE; }
BOOL KSAPI_Driver_Interface::StartScan() { return FALSE; }
BOOL KSAPI_Driver_Interface::StopScan() { return FALSE; }
BOOL KSAPI_Driver_Interface::EndScanJob() { return FALSE; }
// Returning FALSE does not keep the object alive: the exported TerminateDriver deletes it whatever
// the result.
BOOL KSAPI_Driver_Interface::TerminateDriver() { return FALSE; }
BOOL KSAPI_Driver_Interface::GetEOPStatus() { return FALSE; }
BOOL KSAPI_Driver_Interface::SetPrintPortMode(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendRawDataControl(LPSetRawDataControl) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetRepairValueToNVRam(LPInitNVMData) { return FALSE; }
BOOL KSAPI_Driver_Interface::InitializeNVM(LPInitNVMData) { return FALSE; }
BOOL KSAPI_Driver_Interface::CheckNVMData(LPInitNVMData) { return FALSE; }
BOOL KSAPI_Driver_Interface::MotorSpeedTest(DWORD, DWORD, WORD, DWORD, BYTE, WORD, float) { return FALSE; }
BOOL KSAPI_Driver_Interface::TestNVM() { return FALSE; }
BOOL KSAPI_Driver_Interface::ShadingCalibration(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetLightStatus(BYTE*) { return FALSE; }
BOOL KSAPI_Driver_Interface::TruncateScanLength(WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetEOPStatusEx(LPBYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SlowDownScanSpeed() { return FALSE; }
BOOL KSAPI_Driver_Interface::SpeedUpScanSpeed() { return FALSE; }
BOOL KSAPI_Driver_Interface::SetGamma16BitTable(LPWORD, BYTE, WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetRawDataInfo(LPRAWDATAINFO) { return FALSE; }
BOOL KSAPI_Driver_Interface::DoHousekeeping(PHousekeepingData) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetSpeedMode(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::DoCalibration(BYTE, BYTE, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetColorMatrix(LPCOLORMATRIX) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetLCD_String(BYTE*, BYTE*) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetLCD_String(BYTE*, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::DetectOtherAccessories(BYTE*, WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetPowerSaveTime(WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::FlatbedTransLightSwitch(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::ResetPushButton() { return FALSE; }
BOOL KSAPI_Driver_Interface::CheckPushButton(WORD*) { return FALSE; }
BOOL KSAPI_Driver_Interface::LampOn() { return FALSE; }
BOOL KSAPI_Driver_Interface::LampOff() { return FALSE; }
// This and SwitchStrip return a DWORD, so their fallback is a plain 0, the same value forwardCall
// gives when there is no driver or an exception was caught.
DWORD KSAPI_Driver_Interface::TuneScanLength(WORD, WORD, BYTE) { return 0; }
DWORD KSAPI_Driver_Interface::SwitchStrip(WORD) { return 0; }
BOOL KSAPI_Driver_Interface::WriteFlashRAMData(BYTE*, DWORD, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadFlashRAMData(LPBYTE, DWORD, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadFlashRAMInfo(LPFLASHRAMINFO) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadPushButton(LPREADBUTTONINDEX) { return FALSE; }
BOOL KSAPI_Driver_Interface::InitialButton(LPBUTTONINFO) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetADFStatus(BYTE*) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetColorMatrix(LPCOLORMATRIX) { return FALSE; }
BOOL KSAPI_Driver_Interface::DetectFirmwareStatus(FirmwareStatus*) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendAsicRegister(WORD, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::ResetScanner(LPSCANPARAMETER) { return FALSE; }
BOOL KSAPI_Driver_Interface::DownLoadFirmware(LPBYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetControlPanelParm(BYTE, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetControlPanelParm(BYTE, BYTE*) { return FALSE; }
BOOL KSAPI_Driver_Interface::WriteAsicRegister(WORD, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadAsicRegister(WORD, BYTE*) { return FALSE; }
BOOL KSAPI_Driver_Interface::DoPaperFeed() { return FALSE; }
BOOL KSAPI_Driver_Interface::SetConvolution(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadCaliFormat(CALI_FORMAT*) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadPRNURaw(BYTE*, DWORD*) { return FALSE; }
BOOL KSAPI_Driver_Interface::SaveFirmDebug() { return FALSE; }
// There is no result to return, so a caller cannot tell from this fallback that nothing was
// cancelled.
void KSAPI_Driver_Interface::DoCancel() {}
BOOL KSAPI_Driver_Interface::SendEdgeData(LPLeadingSizeEdgeData, BYTE) { return FALSE; }
// Unlike SendEdgeData, this answers TRUE, and it does so without filling the structure: the caller
// finds there whatever it held before the call.
BOOL KSAPI_Driver_Interface::ReadEdgeData(LPLeadingSizeEdgeData, BYTE) { return TRUE; }
BOOL KSAPI_Driver_Interface::SetMemberOfStructure(KSDS_TAG, KSDSM_TAG, void*, DWORD, DWORD*) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadLcdInformation(LPpannel_info) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadAppList(LPDWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendAppList(DWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendApplistAndCheckSum(WORD, LPVOID) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendApplistKey() { return FALSE; }
BOOL KSAPI_Driver_Interface::SendPrintableArea(LPPrintableArea) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetSimulatePushButton(LPSimulatePushButton) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendButtonID(WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::GetLCDText(char*) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendFinishCmd() { return FALSE; }
BOOL KSAPI_Driver_Interface::GetBackgroundRaster(BYTE*, DWORD) { return FALSE; }
// From here to GetAdjEdgeData the fallbacks answer TRUE: setters accept a value and drop it, and
// getters write nothing. SetImageVerticalMag(1.5f) followed by GetImageVerticalMag(&v) gives TRUE
// twice, yet v keeps its earlier value, so a caller relying on v must initialise it first.
BOOL KSAPI_Driver_Interface::SetImageVerticalMag(float) { return TRUE; }
BOOL KSAPI_Driver_Interface::GetImageVerticalMag(float*) { return TRUE; }
BOOL KSAPI_Driver_Interface::SetImgSkewDegree(float, float) { return TRUE; }
BOOL KSAPI_Driver_Interface::GetImgSkewDegree(float*, float*) { return TRUE; }
BOOL KSAPI_Driver_Interface::ReadPrintableArea(LPPrintableArea) { return TRUE; }
BOOL KSAPI_Driver_Interface::SetAdjEdgeData(short, short) { return TRUE; }
BOOL KSAPI_Driver_Interface::GetAdjEdgeData(short*, short*) { return TRUE; }
// The two NVRAM reads fall back differently: this one, which takes an address, answers FALSE,
// while ReadNVRAM answers TRUE and leaves the buffer as it was.
BOOL KSAPI_Driver_Interface::ReadNVRAMData(WORD, WORD, BYTE*) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadNVRAM(BYTE*, DWORD) { return TRUE; }
BOOL KSAPI_Driver_Interface::ReadMFPSetting(BYTE*, DWORD, BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendLockStatus(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendCopyControl(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::CopyModeChange(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendMFPBinding(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendMFPPowerOFF(BYTE) { return FALSE; }
BOOL KSAPI_Driver_Interface::SetNVRAMValue(void*, DWORD, WORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::MFPReadFlashRAMInfo(KS_FlashRAMInformation*) { return FALSE; }
BOOL KSAPI_Driver_Interface::MFPReadFlashRAMData(DWORD, BYTE*, DWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::MFPWriteFlashRAMData(DWORD, BYTE*, DWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadBackupInfo(KSMFP_BackupInfo*) { return FALSE; }
BOOL KSAPI_Driver_Interface::ReadBackupData(BYTE*, DWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendBackupDataFinishedEvent(DWORD) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendControlRawData(LPControlRawData, KS_RawDataFormat*) { return FALSE; }
BOOL KSAPI_Driver_Interface::SendFaxBoardData(WORD, DWORD, void*) { return FALSE; }
BOOL KSAPI_Driver_Interface::GeneralOperation(BYTE, WORD, DWORD, WORD, void*) { return FALSE; }

// Swaps the stored byte for 0 in one atomic step, so an error set by another thread is either
// returned now or kept for the next call, not wiped between a read and a clear. If the byte holds
// 7, the first call writes 7 and the next writes 0, while the wide error stays until
// GetScannerStatusEx takes it. ErrorCode must point to a writable byte.
BOOL KSAPI_Driver_Interface::GetScannerStatus(LPBYTE, LPBYTE, LPBYTE, LPBYTE ErrorCode) {
    *ErrorCode = m_byLastError.exchange(0);
    // The log reads the caller's byte because the exchange has already reset the field.
    KSMFP_LOG("*ErrorCode<%u>", static_cast<unsigned>(*ErrorCode));
    KSMFP_LOG("ret<%s>", "true");
    return TRUE;
}

// Drains only the wide error, by the same atomic swap as the byte version. The stored value is
// unsigned, so with a 64-bit long 0xFFFFFFFF arrives as 4294967295 rather than -1. The first three
// arguments are ignored and left unwritten, which lets GetLastStatusCode pass null for them.
BOOL KSAPI_Driver_Interface::GetScannerStatusEx(LPBYTE, LPBYTE, LPBYTE, long* ErrorCode) {
    // All eight bytes of the caller's long are written.
    *ErrorCode = static_cast<long>(m_dwLastError.exchange(0));
    // The cast gives %u the type it expects; the stored value had 32 bits, so the log loses
    // nothing.
    KSMFP_LOG("*ErrorCode<%u>", static_cast<unsigned>(*ErrorCode));
    KSMFP_LOG("ret<%s>", "true");
    return TRUE;
}
