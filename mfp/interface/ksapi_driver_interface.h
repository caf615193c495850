// The abstract driver behind the flat exports: one virtual operation per
// export, in a fixed slot order, with default bodies, and the last errors
// that the status exports read and clear.
#ifndef KSAPI_DRIVER_INTERFACE_H
#define KSAPI_DRIVER_INTERFACE_H

#include <atomic>
#include <cstdint>

#include "flat_interface.h"

// Gives the exports one type to call through, whatever device class stands behind it. None of the
// operations is pure, so a derived class overrides the ones its device supports and inherits fixed
// answers for the rest. Error details travel apart from the BOOL results: setLastErrors stores an
// internal code in two translated forms, and the default status reads hand those out and reset
// them. The device flags start at 0 and are left for derived code to set, and the exported
// InitializeDriver checks deviceFound before it calls InitializeDriver on the object.
class KSAPI_Driver_Interface {
public:
    // The member initialisers do the work: a new object has no stored error and no device until a
    // derived class says otherwise.
    KSAPI_Driver_Interface() = default;
    // The exports hold one object by raw pointer and delete it themselves. A copy would split the
    // error state, so that an error stored in one object would not show in the other.
    KSAPI_Driver_Interface(const KSAPI_Driver_Interface&) = delete;
    KSAPI_Driver_Interface& operator=(const KSAPI_Driver_Interface&) = delete;

    // The order of declaration fixes each operation's place in the virtual table. Inserting,
    // removing or reordering an entry moves those after it, so all code that uses this class must
    // be built against the same header.
    virtual BOOL InitializeDriver(void);
    virtual BOOL InitializeScanner(void);
    virtual BOOL SetGammaTable(BYTE* GammaTable, BYTE Color, WORD Size);
    virtual BOOL GetScannerAbility(LPSCANNERABILITY pAbility);
    virtual BOOL GetScannerAbilityEx(LPSCANNERABILITYEX pAbilityEx);
    virtual BOOL ReadNVMData(LPNVMDATA pNvmData);
    virtual BOOL WriteNVMData(LPNVMDATA pNvmData);
    virtual BOOL SetScanParameter(LPSCANPARAMETER pParameter);
    virtual BOOL ReadScan(BYTE* pStatus, BYTE* pBuffer, DWORD Count);
    virtual BOOL ReadScanEx(IO_STATUS* IO_Status);
    virtual BOOL StartScanJob(bool bFromExport);
    virtual BOOL StartScan(void);
    virtual BOOL StopScan(void);
    virtual BOOL EndScanJob(void);
    virtual BOOL TerminateDriver(void);
    virtual BOOL GetScannerStatus(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, LPBYTE ErrorCode);
    virtual BOOL GetScannerStatusEx(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, long* ErrorCode);
    virtual BOOL GetEOPStatus(void);
    virtual BOOL SetPrintPortMode(BYTE Mode);
    virtual BOOL SendRawDataControl(LPSetRawDataControl lpRawDataControl);
    virtual BOOL SetRepairValueToNVRam(LPInitNVMData pNvmData);
    virtual BOOL InitializeNVM(LPInitNVMData pNvmData);
    virtual BOOL CheckNVMData(LPInitNVMData pNvmData);
    virtual BOOL MotorSpeedTest(DWORD startSpeed, DWORD targetSpeed, WORD accSteps, DWORD travelSteps, BYTE stepType, WORD runs, float gammaCurve);
    virtual BOOL TestNVM(void);
    virtual BOOL ShadingCalibration(BYTE status);
    virtual BOOL GetLightStatus(BYTE* pstatus);
    virtual BOOL TruncateScanLength(WORD scanLines);
    virtual BOOL GetEOPStatusEx(LPBYTE pStatusEx);
    virtual BOOL SlowDownScanSpeed(void);
    virtual BOOL SpeedUpScanSpeed(void);
    virtual BOOL SetGamma16BitTable(LPWORD GammaTable, BYTE Color, WORD Size);
    virtual BOOL GetRawDataInfo(LPRAWDATAINFO pRawInfo);
    virtual BOOL DoHousekeeping(PHousekeepingData pHouseData);
    virtual BOOL SetSpeedMode(BYTE Mode);
    virtual BOOL DoCalibration(BYTE Type, BYTE Mode, BYTE Bits);
    virtual BOOL GetColorMatrix(LPCOLORMATRIX pMatrix);
    virtual BOOL GetLCD_String(BYTE* String, BYTE* Length);
    virtual BOOL SetLCD_String(BYTE* String, BYTE Length);
    virtual BOOL DetectOtherAccessories(BYTE* result, WORD size);
    virtual BOOL SetPowerSaveTime(WORD Delay);
    virtual BOOL FlatbedTransLightSwitch(BYTE Mode);
    virtual BOOL ResetPushButton(void);
    virtual BOOL CheckPushButton(WORD* model);
    virtual BOOL LampOn(void);
    virtual BOOL LampOff(void);
    // The result is a number, not a success flag: forwardCall hands a DWORD back unchanged,
    // whereas it reduces a BOOL to exactly TRUE or FALSE.
    virtual DWORD TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion);
    virtual DWORD SwitchStrip(WORD wStripColor);
    virtual BOOL WriteFlashRAMData(BYTE* pBuffer, DWORD dwSize, BYTE bFRType);
    virtual BOOL ReadFlashRAMData(LPBYTE pBuffer, DWORD dwSize, BYTE bFRType);
    virtual BOOL ReadFlashRAMInfo(LPFLASHRAMINFO pFlashRAMInfo);
    virtual BOOL ReadPushButton(LPREADBUTTONINDEX pBtnIndex);
    virtual BOOL InitialButton(LPBUTTONINFO pBtnInfo);
    virtual BOOL GetADFStatus(BYTE* pStatus);
    virtual BOOL SetColorMatrix(LPCOLORMATRIX pMatrix);
    virtual BOOL DetectFirmwareStatus(FirmwareStatus* firmwareStatus);
    virtual BOOL SendAsicRegister(WORD Address, BYTE data);
    virtual BOOL ResetScanner(LPSCANPARAMETER pParam);
    virtual BOOL DownLoadFirmware(LPBYTE filename);
    virtual BOOL SetControlPanelParm(BYTE Index, BYTE Value);
    virtual BOOL GetControlPanelParm(BYTE Index, BYTE* Value);
    virtual BOOL WriteAsicRegister(WORD Address, BYTE data);
    virtual BOOL ReadAsicRegister(WORD Address, BYTE* data);
    virtual BOOL DoPaperFeed(void);
    virtual BOOL SetConvolution(BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE Scale);
    virtual BOOL ReadCaliFormat(CALI_FORMAT* caliFormat);
    virtual BOOL ReadPRNURaw(BYTE* prnuRaw, DWORD* dataSize);
    virtual BOOL SaveFirmDebug(void);
    // The one operation without a result. It cannot go through forwardCall, which stores the
    // result in a variable of the return type, so its export tests the pointer and calls it
    // directly.
    virtual void DoCancel(void);
    virtual BOOL SendEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod);
    virtual BOOL ReadEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod);
    virtual BOOL SetMemberOfStructure(KSDS_TAG StructureTag, KSDSM_TAG MemberTag, void* pData, DWORD dwSize, DWORD* pdwReturnedSize);
    virtual BOOL ReadLcdInformation(LPpannel_info pPannelInfo);
    virtual BOOL ReadAppList(LPDWORD checksum);
    virtual BOOL SendAppList(DWORD checksum);
    virtual BOOL SendApplistAndCheckSum(WORD totalsizes, LPVOID pApplistData);
    virtual BOOL SendApplistKey(void);
    virtual BOOL SendPrintableArea(LPPrintableArea pPrintableArea);
    virtual BOOL SetSimulatePushButton(LPSimulatePushButton pPushButton);
    virtual BOOL SendButtonID(WORD ButtonID);
    virtual BOOL GetLCDText(char* szBuf);
    virtual BOOL SendFinishCmd(void);
    virtual BOOL GetBackgroundRaster(BYTE* pBuffer, DWORD dwLength);
    virtual BOOL SetImageVerticalMag(float szBuf);
    // TRUE alone does not prove that szBuf was written, since the default body leaves it
    // untouched.
    virtual BOOL GetImageVerticalMag(float* szBuf);
    virtual BOOL SetImgSkewDegree(float pVertical, float pHorizontal);
    virtual BOOL GetImgSkewDegree(float* pVertical, float* pHorizontal);
    virtual BOOL ReadPrintableArea(LPPrintableArea pPrintableArea);
    virtual BOOL SetAdjEdgeData(short LeadingEdge, short SideEdge);
    virtual BOOL GetAdjEdgeData(short* LeadingEdge, short* SideEdge);
    virtual BOOL ReadNVRAMData(WORD addr, WORD len, BYTE* buf);
    virtual BOOL ReadNVRAM(BYTE* lpbuf, DWORD size);
    virtual BOOL ReadMFPSetting(BYTE* lpbuf, DWORD size, BYTE type);
    virtual BOOL SendLockStatus(BYTE bLockStatus);
    virtual BOOL SendCopyControl(BYTE bCopyControl);
    virtual BOOL CopyModeChange(BYTE bCopyMode);
    virtual BOOL SendMFPBinding(BYTE bBindingCommand);
    virtual BOOL SendMFPPowerOFF(BYTE Type);
    virtual BOOL SetNVRAMValue(void* pBuffer, DWORD dwBufferSize, WORD wTag);
    virtual BOOL MFPReadFlashRAMInfo(KS_FlashRAMInformation* pInfo);
    virtual BOOL MFPReadFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize);
    virtual BOOL MFPWriteFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize);
    virtual BOOL ReadBackupInfo(KSMFP_BackupInfo* pInfo);
    virtual BOOL ReadBackupData(BYTE* pBuffer, DWORD dwSize);
    virtual BOOL SendBackupDataFinishedEvent(DWORD dwData);
    virtual BOOL SendControlRawData(LPControlRawData pControlRawData, KS_RawDataFormat* pRawDataFormat);
    virtual BOOL SendFaxBoardData(WORD Type, DWORD Length, void* pData);
    virtual BOOL GeneralOperation(BYTE Operation, WORD Tag, DWORD dataType, WORD Count, void* pData);
    // Virtual because the exports delete the object through pKSAPI_Driver, and the derived part
    // must be destroyed with it. Declared after the operations, it does not shift their places in
    // the virtual table.
    virtual ~KSAPI_Driver_Interface() = default;

    // The exported InitializeDriver asks this right after construction, so a derived class has to
    // set the flag in its constructor; set any later, the start has already returned FALSE.
    bool deviceFound() const { return m_bDeviceFound != 0; }
    // Stores both translations of an internal status code.
    void setLastErrors(std::uint32_t internalCode);
    // Peeks at the wide error without clearing it, unlike the default GetScannerStatusEx, so
    // repeated calls agree until something stores or drains a value.
    std::uint32_t lastLongError() const { return m_dwLastError; }
    // Also leaves its field in place. The number may differ from the wide error, since each form
    // comes from its own translation function.
    std::uint8_t lastByteError() const { return m_byLastError; }

protected:
    // Written by whichever operation finished last, possibly on another of
    // the caller's threads than the one reading them.
    std::atomic<std::uint8_t> m_byLastError{0};
    // Kept apart from the byte so that draining one form leaves the other readable.
    std::atomic<std::uint32_t> m_dwLastError{0};
    // A derived class that never sets this counts as having no device, and the exported start then
    // fails before InitializeDriver is called on the object.
    std::uint8_t m_bDeviceFound = 0;
    // Not found because another process holds the device: busy, not missing.
    std::uint8_t m_bHeldElsewhere = 0;
};

#endif
