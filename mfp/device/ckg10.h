// The device class of the multifunction model: start-up, abilities,
// non-volatile memory, status and the operations of the flat interface.
// Every device operation is one method; failures arrive as KSMFP_Error and
// end as the two last errors.
#ifndef KSMFP_CKG10_H
#define KSMFP_CKG10_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ksmfp_error.h"
#include "device/scan_buffers.h"
#include "device/ckg10_transport.h"
#include "interface/ksapi_driver_interface.h"
#include "os/event.h"
#include "protocol/ksmfp_driver.h"
#include "streams/ksmfp_bit_stream.h"
#include "streams/ksmfp_tag_stream.h"
#include "usb/usb_io_file.h"

class CKG10 : public KSAPI_Driver_Interface {
public:
    CKG10();
    explicit CKG10(CKG10Transport transport);
    ~CKG10() override;

    // Start-up, abilities and status.
    BOOL InitializeDriver() override;
    // Moves the connection the start-up opened to the device that the
    // target text ("usb:VID:PID:SERIAL") names; FALSE when no single served
    // device has that serial number or it cannot be claimed.
    BOOL SelectDevice(const char* targetId);
    BOOL InitializeScanner() override;
    BOOL GetScannerAbility(LPSCANNERABILITY pAbility) override;
    BOOL GetScannerAbilityEx(LPSCANNERABILITYEX pAbilityEx) override;
    BOOL ResetScanner(LPSCANPARAMETER pParam) override;
    BOOL GetScannerStatus(LPBYTE, LPBYTE, LPBYTE, LPBYTE ErrorCode) override;
    BOOL GetScannerStatusEx(LPBYTE, LPBYTE, LPBYTE, long* ErrorCode) override;
    BOOL TerminateDriver() override;

    // Non-volatile memory.
    BOOL ReadNVMData(LPNVMDATA pNvmData) override;
    BOOL WriteNVMData(LPNVMDATA pNvmData) override;
    BOOL ReadNVRAM(BYTE* lpbuf, DWORD size) override;
    BOOL SetNVRAMValue(void* pBuffer, DWORD dwBufferSize, WORD wTag) override;
    BOOL SendEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod) override;
    BOOL SetMemberOfStructure(KSDS_TAG StructureTag, KSDSM_TAG MemberTag, void* pData, DWORD dwSize,
                              DWORD* pdwReturnedSize) override;
    BOOL InitializeNVM(LPInitNVMData pNvmData) override;
    BOOL TestNVM() override;
    DWORD TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion) override;

    // Tag-addressed queries and the scan-function switch.
    BOOL GeneralOperation(BYTE Operation, WORD Tag, DWORD dataType, WORD Count, void* pData) override;
    BOOL DoCalibration(BYTE Type, BYTE Mode, BYTE Bits) override;

    // Scanning and the multifunction extras (ckg10_scan.cpp).
    BOOL SetScanParameter(LPSCANPARAMETER pParameter) override;
    BOOL SetGammaTable(BYTE* GammaTable, BYTE Color, WORD Size) override;
    BOOL StartScanJob(bool bFromExport) override;
    BOOL StartScan() override;
    BOOL ReadScan(BYTE* pStatus, BYTE* pBuffer, DWORD Count) override;
    BOOL ReadScanEx(IO_STATUS* IO_Status) override;
    BOOL StopScan() override;
    BOOL EndScanJob() override;
    void DoCancel() override;
    BOOL GetADFStatus(BYTE* pStatus) override;
    BOOL GetLightStatus(BYTE* pstatus) override;
    BOOL LampOn() override;
    BOOL LampOff() override;
    BOOL SendFinishCmd() override;
    BOOL SendRawDataControl(LPSetRawDataControl) override;
    BOOL ShadingCalibration(BYTE) override;

    // The multifunction extras (ckg10_extras.cpp).
    BOOL ReadMFPSetting(BYTE*, DWORD, BYTE) override;
    BOOL SendLockStatus(BYTE) override;
    BOOL SendCopyControl(BYTE) override;
    BOOL CopyModeChange(BYTE) override;
    BOOL SendMFPBinding(BYTE) override;
    BOOL SendMFPPowerOFF(BYTE) override;
    BOOL ReadBackupInfo(KSMFP_BackupInfo*) override;
    BOOL ReadBackupData(BYTE*, DWORD) override;
    BOOL SendBackupDataFinishedEvent(DWORD) override;
    BOOL ReadFlashRAMInfo(LPFLASHRAMINFO) override;
    BOOL ReadFlashRAMData(LPBYTE, DWORD, BYTE) override;
    BOOL WriteFlashRAMData(BYTE*, DWORD, BYTE) override;
    BOOL GetRawDataInfo(LPRAWDATAINFO) override;
    BOOL MFPReadFlashRAMInfo(KS_FlashRAMInformation*) override;
    BOOL MFPReadFlashRAMData(DWORD, BYTE*, DWORD) override;
    BOOL MFPWriteFlashRAMData(DWORD, BYTE*, DWORD) override;
    BOOL SendFaxBoardData(WORD, DWORD, void*) override;
    BOOL ReadLcdInformation(LPpannel_info) override;
    BOOL SendApplistAndCheckSum(WORD, LPVOID) override;
    BOOL SendApplistKey() override;

    // Operations that answer TRUE and do nothing else on this device.
    BOOL GetEOPStatus() override { return TRUE; }
    BOOL GetEOPStatusEx(LPBYTE) override { return TRUE; }
    BOOL SlowDownScanSpeed() override { return TRUE; }
    BOOL SpeedUpScanSpeed() override { return TRUE; }
    BOOL SetSpeedMode(BYTE) override { return TRUE; }
    BOOL GetColorMatrix(LPCOLORMATRIX) override { return TRUE; }
    BOOL SetColorMatrix(LPCOLORMATRIX) override { return TRUE; }
    BOOL GetLCD_String(BYTE*, BYTE*) override { return TRUE; }
    BOOL SetLCD_String(BYTE*, BYTE) override { return TRUE; }
    BOOL DetectOtherAccessories(BYTE*, WORD) override { return TRUE; }
    BOOL SetPowerSaveTime(WORD) override { return TRUE; }
    BOOL FlatbedTransLightSwitch(BYTE) override { return TRUE; }
    BOOL ResetPushButton() override { return TRUE; }
    BOOL CheckPushButton(WORD*) override { return TRUE; }
    BOOL ReadPushButton(LPREADBUTTONINDEX) override { return TRUE; }
    BOOL InitialButton(LPBUTTONINFO) override { return TRUE; }
    BOOL DetectFirmwareStatus(FirmwareStatus*) override { return TRUE; }
    BOOL SendAsicRegister(WORD, BYTE) override { return TRUE; }
    BOOL WriteAsicRegister(WORD, BYTE) override { return TRUE; }
    BOOL ReadAsicRegister(WORD, BYTE*) override { return TRUE; }
    BOOL DownLoadFirmware(LPBYTE) override { return TRUE; }
    BOOL SetControlPanelParm(BYTE, BYTE) override { return TRUE; }
    BOOL GetControlPanelParm(BYTE, BYTE*) override { return TRUE; }
    BOOL DoPaperFeed() override { return TRUE; }
    BOOL SetConvolution(BYTE, BYTE, BYTE, BYTE, BYTE, BYTE) override { return TRUE; }
    BOOL ReadCaliFormat(CALI_FORMAT*) override { return TRUE; }
    BOOL ReadPRNURaw(BYTE*, DWORD*) override { return TRUE; }
    BOOL SaveFirmDebug() override { return TRUE; }
    BOOL ReadEdgeData(LPLeadingSizeEdgeData, BYTE) override { return TRUE; }
    BOOL ReadAppList(LPDWORD) override { return TRUE; }
    BOOL SendAppList(DWORD) override { return TRUE; }
    BOOL GetBackgroundRaster(BYTE*, DWORD) override { return TRUE; }
    BOOL SendControlRawData(LPControlRawData, KS_RawDataFormat*) override { return TRUE; }

    // What the start-up read from the device (null before InitializeScanner).
    const KSMFP_TagStream* deviceInformation() const { return m_pKSMFP_TagStream.get(); }
    const KSMFP_BitStream* deviceCapability() const { return m_pKSMFP_BitStream.get(); }
    KSMFP_Driver* commandLayer() const { return m_pKSMFP_Driver.get(); }
    const KS_TuneScanSet& tuneScanSet() const { return m_TuneScanSet; }
    // What the last accepted SetScanParameter decided.
    const KSMFP_ScanWindow& scanWindow() const { return m_KSMFP_ScanWindow; }
    bool converts() const { return m_bConvert != 0; }
    bool discardsPixels() const { return m_bDiscardPixel != 0; }
    bool interlacedDuplex() const { return m_bInterlaceDuplex != 0; }
    std::int64_t xRate() const { return m_lXRate; }
    std::int64_t yRate() const { return m_lYRate; }
    bool jobStarted() const { return m_bJobStarted != 0; }
    std::uint64_t driverBufferSize() const { return m_qwDriverBufferSize; }
    const KSMFP_RawParameter& rawParameter() const { return m_RawParameter; }

private:
    enum class OnSuccess { StoreErrors, KeepErrors };

    void searchDevice();
    // Runs `body` under the job lock; failures become the last errors.
    template <typename Body>
    BOOL runLocked(OnSuccess onSuccess, Body&& body, const char* busyLine = nullptr);
    std::uint32_t codeOf(const KSMFP_Error& e);
    bool hasCommandLayer() const { return m_pKSMFP_Driver != nullptr; }
    void clearWarning();

    std::unique_ptr<KSMFP_TagStream> GetDeviceInformation();
    std::unique_ptr<KSMFP_BitStream> GetDeviceCapability();
    BOOL GetInternalAbility();
    BOOL GetInternalAbilityEx();
    // The open's first exchange, begun again once when the device answers
    // another exchange left by a process that ended in its middle.
    void testUnitInStep();
    void buildAbility(SCANNERABILITY& a) const;
    void buildAbilityEx(SCANNERABILITYEX& a) const;
    std::uint64_t opticalResolution() const;

    std::unique_ptr<KSMFP_TagStream> readNvramStream();
    void sendNvramStream(const KSMFP_TagStream& stream);
    void writeNvmRecord(const NVMDATA& record);
    void saveEdges(KSMFP_TagStream& stream, const LeadingSizeEdgeData& edges, BYTE scanMethod);
    void savePreGamma(KSMFP_TagStream& stream, const std::uint8_t* index, DWORD size);
    void fillFactoryData(KSMFP_TagStream& stream, const std::uint8_t* init);
    // Scan parameters (ckg10_scan_parameter.cpp).
    void chooseImageMode(LPSCANPARAMETER p, KSMFP_ScanWindow& w);
    void chooseResolution(const SCANPARAMETER& p, KSMFP_ScanWindow& w);
    void fillGeometry(const SCANPARAMETER& p, KSMFP_ScanWindow& w);
    void chooseSource(const SCANPARAMETER& p, KSMFP_ScanWindow& w);
    void checkLight();
    // Scan job (ckg10_scan_job.cpp).
    void setUpJob();
    void sendJobSettings();
    void sendGamma();
    bool stopDecidesEnd(std::uint8_t adfStatus);
    bool rearSideCameWhole(std::uint32_t code) const;
    std::uint32_t releaseAndReadFeeder(KSMFP_MediaStatus& media);
    template <typename Step>
    void keepFirstFailure(std::uint32_t& code, Step&& step);
    void storeJobError(std::uint32_t code);
    // Read path (ckg10_read_path.cpp).
    BOOL _ReadScanEx(IO_STATUS* io);
    void readEngine(IO_STATUS* io);
    void fillDriverBuffer();
    void deliverConverted(std::uint8_t* dst, std::uint64_t n, std::uint64_t& placed);
    std::uint64_t convertInto(std::uint8_t* target, std::uint64_t size, std::uint64_t bytes);
    void GetImageFromScanner(std::uint8_t* buffer, std::uint64_t size, std::uint64_t* received, bool* eop);
    void EOPPadding(std::uint8_t* buffer, std::uint64_t size) const;
    std::uint16_t sourceFormat() const;
    std::uint16_t targetFormat() const;
    // Extras (ckg10_extras.cpp, ckg10_raw_data.cpp, ckg10_flash.cpp).
    void readRawLine(std::vector<std::uint8_t>& line, const KSMFP_RawFormat& fresh);
    std::uint64_t rawDataTag21() const;

    CKG10Transport m_transport;
    std::uint16_t m_wVID = 0;
    std::uint16_t m_wPID = 0;
    std::unique_ptr<KSMFP_Driver> m_pKSMFP_Driver;
    std::unique_ptr<USBIOFile> m_pUSBIOFile;
    std::unique_ptr<ksmfp::Event> m_pJobLock;
    std::unique_ptr<KSMFP_TagStream> m_pKSMFP_TagStream;
    std::unique_ptr<KSMFP_BitStream> m_pKSMFP_BitStream;
    SCANNERABILITY m_ScannerAbility {};
    SCANNERABILITYEX m_ScannerAbilityEx {};
    KS_TuneScanSet m_TuneScanSet {};
    SCANPARAMETER m_ScanParameter {};
    KSMFP_ScanWindow m_KSMFP_ScanWindow {};
    KSMFP_RawParameter m_RawParameter {};
    std::uint16_t m_GammaTable[4][256] {};
    std::uint8_t m_bConvert = 0;
    std::uint8_t m_bDiscardPixel = 0;
    std::int64_t m_lXRate = 1024;
    std::int64_t m_lYRate = 1024;
    std::uint8_t m_bJobStarted = 0;
    std::uint8_t m_bPCMode = 0;
    std::uint8_t m_bReserveUint_Started = 0;
    // Set by DoCancel, which may come from another thread while a read runs.
    std::atomic<std::uint8_t> m_bAppDoCancel {0};
    // Set by DoCancel until the job has ended (EndScanJob) or a new one is
    // announced or set up: the cancelled job's end does not wait for a job
    // lock that another process holds; every call after it does.
    std::atomic<std::uint8_t> m_bCancelledJobEnding {0};
    std::uint8_t m_bNeedWithdrawAllPaperInADF = 0;
    std::uint32_t m_dwScanningPageNo = 0;

    // Scan job state; sizes in bytes, 64 bits wide.
    std::uint8_t m_bInterlaceDuplex = 0;
    std::uint32_t m_dwDriverBitsPerPixel = 0;
    std::uint64_t m_dwDriverBytesPerLine = 0;
    std::uint64_t m_dwAppBytesPerLine = 0;
    std::uint64_t m_qwDriverBufferSize = 0;  // DRIVER_BUFFER_SIZE
    std::uint64_t m_dwAppScanRegionSize = 0;
    std::uint64_t m_dwDriverScanRegionSize = 0;
    std::uint64_t m_dwApp_TotalReadSize = 0;
    std::uint64_t m_dwDriver_TotalReadSize = 0;
    std::uint64_t m_qwDriverBufferBytes = 0;   // held in the driver buffer
    std::uint64_t m_qwDriverBufferOffset = 0;  // read offset in it
    std::uint64_t m_qwAppConvertedLines = 0;   // target lines made so far
    std::uint8_t m_bDriverMeetEOP = 0;
    std::uint8_t m_bAppMeetEOP = 0;
    std::uint8_t m_bReadScanMeetEOP = 0;
    std::uint8_t m_bJobHoldsConnection = 0;
    std::uint32_t m_dwErrorCodeDuringScanJob = 0;
    // A failure that came once the page's data had all arrived (the device
    // went away at the page's end): the page is the caller's, and StopScan
    // reports the failure. For the front side of an interlaced sheet it
    // waits for the rear side's StopScan, whose page is in memory.
    std::uint32_t m_dwFailureAfterPage = 0;
    std::uint8_t m_byPadding[3] = {0, 0, 0};
    char m_szRawDumpName[64] = {0};
    ksmfp::ScanBuffers m_buffers;

    // Raw sensor data and flash areas (extras).
    KSMFP_RawFormat m_RawFormat {};
    std::vector<KSMFP_FlashRAMInformation> m_FlashAreas;
};

#endif
