// The flat interface of the multifunction driver ksmfp: the plain C
// functions it exports and the records they take besides the shared flat
// records. The backend loads the driver at run time and binds these names
// one by one; the declarations here give it the types to bind them with.
//
// Every function returns BOOL (TRUE on success) except DoCancel, which
// returns nothing, and TuneScanLength and SwitchStrip, which return a DWORD.
// After a FALSE the reason is read, and cleared, with GetLastStatusCode,
// GetScannerStatusEx or GetScannerStatus.
#ifndef FLAT_INTERFACE_H
#define FLAT_INTERFACE_H

#include "flat_records.h"
#include "ks_base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// Edge adjustments for SendEdgeData, in this order.
typedef struct LeadingSizeEdgeData {
  SHORT FlatbedLeadingEdge;
  SHORT FlatbedSideEdge;
  SHORT ADFFrontLeadingEdge;
  SHORT ADFRearLeadingEdge;
  SHORT ADFFrontSideEdge;
  SHORT ADFRearSideEdge;
} LeadingSizeEdgeData, *LPLeadingSizeEdgeData;

// Control panel information (ReadLcdInformation).
typedef struct pannel_info {
  BYTE Value0;
  BYTE Value1;
  WORD Value2;
  WORD Value3;
  BYTE Value4;
  BYTE Value5;
} pannel_info, *LPpannel_info;

// Statistics of one raw sensor line (GetRawDataInfo); RawDataType is input.
typedef struct RAWDATAINFO {
  DWORD Ability1;
  WORD max[3];
  WORD min[3];
  WORD ave[3];
  WORD maxIndex[3];
  WORD minIndex[3];
  BYTE RawDataType;
} RAWDATAINFO, *LPRAWDATAINFO;

// Raw-data capture settings (SendRawDataControl).
typedef struct SetRawDataControl {
  WORD resolution;
  BYTE rExposure;
  BYTE gExposure;
  BYTE bExposure;
  BYTE rGain;
  BYTE gGain;
  BYTE bGain;
  int32_t carriageSteps;
  int32_t lenseSteps;
  BYTE RawDataMode;
} SetRawDataControl, *LPSetRawDataControl;

// Raw-data information (ReadFlashRAMInfo).
typedef struct FLASHRAMINFO {
  BYTE BytesPerUnit;
  BYTE Ability1;
  DWORD FlashRamSize[8];
  BYTE x_type;
  BYTE Reserved[5];
} FLASHRAMINFO, *LPFLASHRAMINFO;

// One flash area of the device (MFPReadFlashRAMInfo); the caller sets Type.
typedef struct KS_FlashRAMInformation {
  DWORD Type;
  DWORD Address;
  DWORD TotalSize;
  DWORD UsedSize;
  BYTE Version[8];
  BYTE Flag;
  BYTE Reserved[7];
} KS_FlashRAMInformation;

// The device's backup of copy or print data (ReadBackupInfo).
typedef struct KSMFP_BackupInfo {
  DWORD BDfileSize;
  DWORD BDfileType;  // 0 copy data, 1 print data
  BYTE Reserved[12];
} KSMFP_BackupInfo;

#pragma pack(pop)

// Records that the flat interface takes and this driver never reads.
typedef struct HousekeepingData HousekeepingData, *PHousekeepingData;
typedef struct COLORMATRIX COLORMATRIX, *LPCOLORMATRIX;
typedef struct FirmwareStatus FirmwareStatus;
typedef struct CALI_FORMAT CALI_FORMAT;
typedef struct PrintableArea PrintableArea, *LPPrintableArea;
typedef struct SimulatePushButton SimulatePushButton, *LPSimulatePushButton;
typedef struct ControlRawData ControlRawData, *LPControlRawData;
typedef struct KS_RawDataFormat KS_RawDataFormat;
// Factory data for InitializeNVM: the serial number is read as 24 characters
// at byte 4, six characters at byte 48 and the bytes 51 to 53.
typedef struct InitNVMData InitNVMData, *LPInitNVMData;

// Structure and member tags of SetMemberOfStructure.
typedef DWORD KSDS_TAG;
typedef DWORD KSDSM_TAG;
#define TAG_PRE_GAMMA 2
#define TAG_PRE_GAMMA_SAMPLE_LIST 2

BOOL WINAPI InitializeDriver(void);
BOOL WINAPI InitializeScanner(void);
BOOL WINAPI SetGammaTable(BYTE* GammaTable, BYTE Color, WORD Size);
BOOL WINAPI GetScannerAbility(LPSCANNERABILITY pAbility);
BOOL WINAPI GetScannerAbilityEx(LPSCANNERABILITYEX pAbilityEx);
BOOL WINAPI ReadNVMData(LPNVMDATA pNvmData);
BOOL WINAPI WriteNVMData(LPNVMDATA pNvmData);
BOOL WINAPI SetScanParameter(LPSCANPARAMETER pParameter);
BOOL WINAPI ReadScan(BYTE* pStatus, BYTE* pBuffer, DWORD Count);
BOOL WINAPI ReadScanEx(IO_STATUS* IO_Status);
BOOL WINAPI StartScanJob(void);
BOOL WINAPI StartScan(void);
BOOL WINAPI StopScan(void);
BOOL WINAPI EndScanJob(void);
BOOL WINAPI TerminateDriver(void);
BOOL WINAPI GetScannerStatus(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, LPBYTE ErrorCode);
BOOL WINAPI GetScannerStatusEx(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, long* ErrorCode);
BOOL WINAPI GetEOPStatus(void);
BOOL WINAPI SetPrintPortMode(BYTE Mode);
BOOL WINAPI SendRawDataControl(LPSetRawDataControl lpRawDataControl);
BOOL WINAPI SetRepairValueToNVRam(LPInitNVMData pNvmData);
BOOL WINAPI InitializeNVM(LPInitNVMData pNvmData);
BOOL WINAPI CheckNVMData(LPInitNVMData pNvmData);
BOOL WINAPI MotorSpeedTest(DWORD startSpeed, DWORD targetSpeed, WORD accSteps, DWORD travelSteps, BYTE stepType, WORD runs, float gammaCurve);
BOOL WINAPI TestNVM(void);
BOOL WINAPI ShadingCalibration(BYTE status);
BOOL WINAPI GetLightStatus(BYTE* pstatus);
BOOL WINAPI TruncateScanLength(WORD scanLines);
BOOL WINAPI GetEOPStatusEx(LPBYTE pStatusEx);
BOOL WINAPI SlowDownScanSpeed(void);
BOOL WINAPI SpeedUpScanSpeed(void);
BOOL WINAPI SetGamma16BitTable(LPWORD GammaTable, BYTE Color, WORD Size);
BOOL WINAPI GetRawDataInfo(LPRAWDATAINFO pRawInfo);
BOOL WINAPI DoHousekeeping(PHousekeepingData pHouseData);
BOOL WINAPI SetSpeedMode(BYTE Mode);
BOOL WINAPI DoCalibration(BYTE Type, BYTE Mode, BYTE Bits);
BOOL WINAPI GetColorMatrix(LPCOLORMATRIX pMatrix);
BOOL WINAPI GetLCD_String(BYTE* String, BYTE* Length);
BOOL WINAPI SetLCD_String(BYTE* String, BYTE Length);
BOOL WINAPI DetectOtherAccessories(BYTE* result, WORD size);
BOOL WINAPI SetPowerSaveTime(WORD Delay);
BOOL WINAPI FlatbedTransLightSwitch(BYTE Mode);
BOOL WINAPI ResetPushButton(void);
BOOL WINAPI CheckPushButton(WORD* model);
BOOL WINAPI LampOn(void);
BOOL WINAPI LampOff(void);
DWORD WINAPI TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion);
DWORD WINAPI SwitchStrip(WORD wStripColor);
BOOL WINAPI WriteFlashRAMData(BYTE* pBuffer, DWORD dwSize, BYTE bFRType);
BOOL WINAPI ReadFlashRAMData(LPBYTE pBuffer, DWORD dwSize, BYTE bFRType);
BOOL WINAPI ReadFlashRAMInfo(LPFLASHRAMINFO pFlashRAMInfo);
BOOL WINAPI ReadPushButton(LPREADBUTTONINDEX pBtnIndex);
BOOL WINAPI InitialButton(LPBUTTONINFO pBtnInfo);
BOOL WINAPI GetADFStatus(BYTE* pStatus);
BOOL WINAPI SetColorMatrix(LPCOLORMATRIX pMatrix);
BOOL WINAPI DetectFirmwareStatus(FirmwareStatus* firmwareStatus);
BOOL WINAPI SendAsicRegister(WORD Address, BYTE data);
BOOL WINAPI ResetScanner(LPSCANPARAMETER pParam);
BOOL WINAPI DownLoadFirmware(LPBYTE filename);
BOOL WINAPI SetControlPanelParm(BYTE Index, BYTE Value);
BOOL WINAPI GetControlPanelParm(BYTE Index, BYTE* Value);
BOOL WINAPI WriteAsicRegister(WORD Address, BYTE data);
BOOL WINAPI ReadAsicRegister(WORD Address, BYTE* data);
BOOL WINAPI DoPaperFeed(void);
BOOL WINAPI SetConvolution(BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE Scale);
BOOL WINAPI ReadCaliFormat(CALI_FORMAT* caliFormat);
BOOL WINAPI ReadPRNURaw(BYTE* prnuRaw, DWORD* dataSize);
BOOL WINAPI SaveFirmDebug(void);
void WINAPI DoCancel(void);
BOOL WINAPI SendEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod);
BOOL WINAPI ReadEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod);
BOOL WINAPI SetMemberOfStructure(KSDS_TAG StructureTag, KSDSM_TAG MemberTag, void* pData, DWORD dwSize, DWORD* pdwReturnedSize);
BOOL WINAPI ReadLcdInformation(LPpannel_info pPannelInfo);
BOOL WINAPI ReadAppList(LPDWORD checksum);
BOOL WINAPI SendAppList(DWORD checksum);
BOOL WINAPI SendApplistAndCheckSum(WORD totalsizes, LPVOID pApplistData);
BOOL WINAPI SendApplistKey(void);
BOOL WINAPI SendPrintableArea(LPPrintableArea pPrintableArea);
BOOL WINAPI SetSimulatePushButton(LPSimulatePushButton pPushButton);
BOOL WINAPI SendButtonID(WORD ButtonID);
BOOL WINAPI GetLCDText(char* szBuf);
BOOL WINAPI SendFinishCmd(void);
BOOL WINAPI GetBackgroundRaster(BYTE* pBuffer, DWORD dwLength);
BOOL WINAPI SetImageVerticalMag(float szBuf);
BOOL WINAPI GetImageVerticalMag(float* szBuf);
BOOL WINAPI SetImgSkewDegree(float pVertical, float pHorizontal);
BOOL WINAPI GetImgSkewDegree(float* pVertical, float* pHorizontal);
BOOL WINAPI ReadPrintableArea(LPPrintableArea pPrintableArea);
BOOL WINAPI SetAdjEdgeData(short LeadingEdge, short SideEdge);
BOOL WINAPI GetAdjEdgeData(short* LeadingEdge, short* SideEdge);
BOOL WINAPI ReadNVRAMData(WORD addr, WORD len, BYTE* buf);
BOOL WINAPI ReadNVRAM(BYTE* lpbuf, DWORD size);
BOOL WINAPI ReadMFPSetting(BYTE* lpbuf, DWORD size, BYTE type);
BOOL WINAPI SendLockStatus(BYTE bLockStatus);
BOOL WINAPI SendCopyControl(BYTE bCopyControl);
BOOL WINAPI CopyModeChange(BYTE bCopyMode);
BOOL WINAPI SendMFPBinding(BYTE bBindingCommand);
BOOL WINAPI SendMFPPowerOFF(BYTE Type);
BOOL WINAPI SetNVRAMValue(void* pBuffer, DWORD dwBufferSize, WORD wTag);
BOOL WINAPI MFPReadFlashRAMInfo(KS_FlashRAMInformation* pInfo);
BOOL WINAPI MFPReadFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize);
BOOL WINAPI MFPWriteFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize);
BOOL WINAPI ReadBackupInfo(KSMFP_BackupInfo* pInfo);
BOOL WINAPI ReadBackupData(BYTE* pBuffer, DWORD dwSize);
BOOL WINAPI SendBackupDataFinishedEvent(DWORD dwData);
BOOL WINAPI SendControlRawData(LPControlRawData pControlRawData, KS_RawDataFormat* pRawDataFormat);
BOOL WINAPI SendFaxBoardData(WORD Type, DWORD Length, void* pData);
BOOL WINAPI GeneralOperation(BYTE Operation, WORD Tag, DWORD dataType, WORD Count, void* pData);
BOOL WINAPI GetLastStatusCode(void* pReserved, long* code);
// Names, as "usb:0x%04x:0x%04x:SERIAL", which of several attached devices of
// the model the driver uses; called after InitializeDriver.
BOOL WINAPI SelectDevice(char* szTargetID);

#ifdef __cplusplus
}
#endif

KS_ASSERT_SIZE(LeadingSizeEdgeData, 12);
KS_ASSERT_SIZE(pannel_info, 8);
KS_ASSERT_OFFSET(RAWDATAINFO, RawDataType, 34);
KS_ASSERT_SIZE(SetRawDataControl, 17);
KS_ASSERT_SIZE(FLASHRAMINFO, 40);
KS_ASSERT_SIZE(KS_FlashRAMInformation, 32);
KS_ASSERT_SIZE(KSMFP_BackupInfo, 20);

#endif
