// The command layer: every device operation is one packet exchange over the
// connection (a 64-byte command, a 32-byte status, an optional data phase
// and a second status). Failures leave as KSMFP_Error.
#ifndef KSMFP_DRIVER_H
#define KSMFP_DRIVER_H

#include <atomic>
#include <cstdint>
#include <random>

#include "protocol/ksmfp_packets.h"

class USBIOFile;

class KSMFP_Driver {
public:
    explicit KSMFP_Driver(USBIOFile* io);
    virtual ~KSMFP_Driver() = default;
    KSMFP_Driver(const KSMFP_Driver&) = delete;
    KSMFP_Driver& operator=(const KSMFP_Driver&) = delete;

    void SetCommand(KSMFP_Command* cmd, std::uint16_t opcode, std::uint16_t cls, std::uint64_t dataSize);
    // One exchange; `data` supplies or receives cmd->DataSize bytes.
    void OutCommand2(KSMFP_Command* cmd, std::uint8_t* data);
    void OutCommand(KSMFP_Command* cmd, std::uint8_t* data);
    static std::uint32_t getStatusCodeType(std::uint32_t code);

    void resetLastWarningStatus();
    // The most recent status block with a nonzero type-A code.
    const std::uint8_t* lastWarningStatus() const { return m_lastWarning; }
    std::uint32_t lastWarningStatusCode() const;
    void SwitchAutoLockUnLock(bool on, bool* old);

    virtual void SendGeneralCommand(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size, std::uint8_t* data);
    virtual void ResetDevice();
    virtual void ReserveMFP();
    virtual void ReleaseMFP();
    virtual void SendFinish();
    virtual void SwitchToPCScanningMode();
    virtual void ReleasePCScanningMode();
    virtual void TestUint();
    virtual void ReserveUint();
    virtual void ReleaseUnit();
    virtual void WithdrawAllPaperInADF();
    virtual void Scan(std::uint16_t side);
    virtual void SendScanWindow(const KSMFP_ScanWindow* window);
    virtual void SendGammaTable(std::uint16_t channel, const std::uint16_t table[256]);
    virtual void SendLightControl(std::uint8_t on);
    virtual void SendNVMData(const std::uint8_t* data, std::uint64_t size);
    // Returns the bytes the device actually delivered; a page that ends
    // inside the request delivers fewer. Once the read-cancel flag is set
    // it fails with 2010 before asking the device. A failure that comes
    // after a data status confirmed the end of the page does not take the
    // page: the read returns it, and failureAfterPageEnd() gives the code.
    virtual std::uint64_t ReadImage(std::uint8_t* data, std::uint64_t size);
    // The failure of the last image read after its page had ended, 0 when none.
    std::uint32_t failureAfterPageEnd() const { return m_dwFailureAfterPageEnd; }
    // The most the device has given in one read transfer so far (0 before
    // the first, or without a connection): at least its grant size.
    std::uint32_t largestReadGrant() const;
    // The caller's cancel flag for image reads (not owned; may be null).
    void setReadCancel(const std::atomic<std::uint8_t>* flag) { m_pReadCancel = flag; }
    virtual void ReadDeviceInformation(std::uint8_t* data, std::uint16_t cls, std::uint64_t size);
    virtual void ReadDeviceCapability(std::uint8_t* data, std::uint16_t cls, std::uint64_t size);
    virtual void ReadLightStatus(std::uint8_t* status);
    virtual void ReadMediaStatus(KSMFP_MediaStatus* status);
    virtual void ReadNVRAM(std::uint8_t* data, std::uint16_t cls, std::uint64_t size);
    virtual void MFPReadFlashRAMCount(std::uint32_t* count);
    virtual void MFPReadFlashRAMInfoArray(KSMFP_FlashRAMInformation* entries, std::uint32_t count);
    virtual void MFPSendFlashRAMparam(const KSMFP_FlashRAMOpParam* param);
    virtual void MFPReadFlashRAMData(std::uint8_t* data, std::uint32_t size);
    virtual void MFPWriteFlashRAMData(const std::uint8_t* data, std::uint32_t size);

    void SendRawParameter(const KSMFP_RawParameter* param);
    void EnableScanFunction();
    void ReadRawFormat(KSMFP_RawFormat* format);
    void ReadRawData(std::uint16_t channel, std::uint8_t* data, std::uint64_t size);
    void MFPReadPanelInfo(KSMFP_PanelInfo* info);
    void MFPSendApp(const std::uint8_t* data, std::uint32_t size);
    void MFPBackupToPC(std::uint8_t* data, std::uint64_t size, std::uint16_t cls);
    void MFPBackupFinish(std::uint32_t value);
    void SendTuneScanLength(const KS_TuneScanSet* set);
    void ReadMFPSetting(std::uint8_t* data, std::uint16_t type, std::uint64_t size);
    void SendLockStatus(std::uint8_t value);
    void SendCopyControl(std::uint8_t value);
    void CopyModeChange(std::uint8_t value);
    void SendMFPBinding(std::uint8_t value);
    void SendMFPPowerOFF(std::uint8_t type);

    std::uint32_t pageCounter() const { return m_dwPageCounter; }
    const char* rawDumpName() const { return m_szRawDumpName; }

protected:
    USBIOFile* connection() const { return m_pUSBIOFile; }
    bool autoLockOn() const { return m_bAutoLock; }
    // Stores a last warning status as the packet protocol's status block
    // would carry it (used by the block-command variant for end of page).
    void setWarningStatus(std::uint32_t code, std::uint64_t dataSize);

private:
    // Returns the bytes of the data phase that were not moved.
    std::uint64_t exchange(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size, std::uint8_t* data);
    void exchangeOut(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size, const void* data);
    void writeCommand(const KSMFP_Command& cmd);
    void readStatus(std::uint8_t raw[ksmfp::kStatusSize], const char* name);
    // Runs the passes of one exchange; true when it is over.
    bool runPass(KSMFP_Command* cmd, std::uint8_t*& cursor);
    void keepWarning(const std::uint8_t raw[ksmfp::kStatusSize], std::uint32_t code);

    std::uint8_t m_lastWarning[ksmfp::kStatusSize] = {0};
    USBIOFile* m_pUSBIOFile;
    bool m_bAutoLock = true;
    char m_szRawDumpName[256] = {0};
    std::uint32_t m_dwPageCounter = 0;
    std::uint32_t m_dwWidth = 0;
    std::uint32_t m_dwLength = 0;
    std::mt19937 m_checkCodes;
    const std::atomic<std::uint8_t>* m_pReadCancel = nullptr;
    // A data status of the exchange in progress confirmed the end of the
    // page, after a pass that moved all its bytes.
    bool m_bPageEndArrived = false;
    std::uint32_t m_dwFailureAfterPageEnd = 0;
};

#endif
