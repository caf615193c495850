// CKG10: the multifunction extras (copy settings and control, backup,
// raw sensor data, flash memory, fax board, panel). This build does not
// offer them yet: each fails with a clear error instead of touching the
// device.
#include "device/ckg10.h"

BOOL CKG10::ReadMFPSetting(BYTE*, DWORD, BYTE) { return operationNotAvailable("ReadMFPSetting"); }
BOOL CKG10::SendLockStatus(BYTE) { return operationNotAvailable("SendLockStatus"); }
BOOL CKG10::SendCopyControl(BYTE) { return operationNotAvailable("SendCopyControl"); }
BOOL CKG10::CopyModeChange(BYTE) { return operationNotAvailable("CopyModeChange"); }
BOOL CKG10::SendMFPBinding(BYTE) { return operationNotAvailable("SendMFPBinding"); }
BOOL CKG10::SendMFPPowerOFF(BYTE) { return operationNotAvailable("SendMFPPowerOFF"); }
BOOL CKG10::ReadBackupInfo(KSMFP_BackupInfo*) { return operationNotAvailable("ReadBackupInfo"); }
BOOL CKG10::ReadBackupData(BYTE*, DWORD) { return operationNotAvailable("ReadBackupData"); }
BOOL CKG10::SendBackupDataFinishedEvent(DWORD) { return operationNotAvailable("SendBackupDataFinishedEvent"); }
BOOL CKG10::SendRawDataControl(LPSetRawDataControl) { return operationNotAvailable("SendRawDataControl"); }
BOOL CKG10::ShadingCalibration(BYTE) { return operationNotAvailable("ShadingCalibration"); }
BOOL CKG10::ReadFlashRAMInfo(LPFLASHRAMINFO) { return operationNotAvailable("ReadFlashRAMInfo"); }
BOOL CKG10::ReadFlashRAMData(LPBYTE, DWORD, BYTE) { return operationNotAvailable("ReadFlashRAMData"); }
BOOL CKG10::WriteFlashRAMData(BYTE*, DWORD, BYTE) { return operationNotAvailable("WriteFlashRAMData"); }
BOOL CKG10::GetRawDataInfo(LPRAWDATAINFO) { return operationNotAvailable("GetRawDataInfo"); }
BOOL CKG10::MFPReadFlashRAMInfo(KS_FlashRAMInformation*) { return operationNotAvailable("MFPReadFlashRAMInfo"); }
BOOL CKG10::MFPReadFlashRAMData(DWORD, BYTE*, DWORD) { return operationNotAvailable("MFPReadFlashRAMData"); }
BOOL CKG10::MFPWriteFlashRAMData(DWORD, BYTE*, DWORD) { return operationNotAvailable("MFPWriteFlashRAMData"); }
BOOL CKG10::SendFaxBoardData(WORD, DWORD, void*) { return operationNotAvailable("SendFaxBoardData"); }
BOOL CKG10::ReadLcdInformation(LPpannel_info) { return operationNotAvailable("ReadLcdInformation"); }
BOOL CKG10::SendApplistAndCheckSum(WORD, LPVOID) { return operationNotAvailable("SendApplistAndCheckSum"); }
BOOL CKG10::SendApplistKey() { return operationNotAvailable("SendApplistKey"); }
