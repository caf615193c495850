// CKG10: the multifunction extras besides raw data and flash memory: copy
// settings and control, panel lock, job binding, power-off, the backup of
// copy and print data, the fax board channel, the panel information and the
// application list.
#include <cstring>

#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/record_dumps.h"
#include "os/debug.h"

namespace {

// Passes copy, panel, power, backup, fax and application-list requests to the command layer,
// checking the caller's pointers first where there are any. Most calls run their body through
// runLocked, which holds the job lock and turns failures into the last errors. The three backup
// calls go through runUnlocked instead, which does its own error mapping. A null pointer is
// refused by throwing inside the body, so it takes the same path as a device failure.
constexpr std::uint32_t kCopySettingSize = 128;
// Bit number in the capability block; the same bit adds 0x100 to ScannerCapability3 in the
// extended ability record.
constexpr std::uint32_t kCapFaxBoard = 10;
constexpr std::uint16_t kSendFaxBoardOpcode = 0x52;
// An array without a terminator, so sizeof gives exactly the four bytes to send.
constexpr char kEcho[4] = {'E', 'C', 'H', 'O'};

// The nine WORDs at the start of the copy-setting record.
const char* const kCopySettingLines[9] = {
    "  CopySetting.imageMode=%d", "  CopySetting.xRes=%d",     "  CopySetting.yRes=%d",
    "  CopySetting.paperSize=%d", "  CopySetting.seleteTray=%d", "  CopySetting.duplexPrint=%d",
    "  CopySetting.copies=%d",    "  CopySetting.jobBind=%d",  "  CopySetting.density=%d",
};

// Reads the first 18 bytes as WORDs with the low byte first: 0x2C, 0x01 is logged as 300.
void logCopySetting(const std::uint8_t* record) {
    if (!ksmfp::Debug::on()) return;
    for (int i = 0; i < 9; ++i)
        ksmfp::Debug::LogToFile(kCopySettingLines[i], record[2 * i] | record[2 * i + 1] << 8);
}

}  // namespace

BOOL CKG10::ReadMFPSetting(BYTE* lpbuf, DWORD size, BYTE type) {
    BOOL ret = runLocked(OnSuccess::StoreErrors, [&] {
        if (size != 0 && !lpbuf) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadMFPSetting()\nno buffer");
        // Clears the whole buffer up front, so bytes that the reply does not cover, and the result
        // for an unknown type, are 0.
        if (size) std::memset(lpbuf, 0, size);
        switch (type) {
            case 0: {
                // The device is asked for the full 128 bytes whatever the caller's size, and the
                // copy is then cut to fit. A size of 50 receives the first 50 bytes; a size of 200
                // receives 128, and the other 72 stay 0.
                std::uint8_t record[kCopySettingSize] = {0};
                m_pKSMFP_Driver->ReadMFPSetting(record, 0, sizeof record);
                logCopySetting(record);
                if (size != 0) std::memcpy(lpbuf, record, std::min<DWORD>(size, kCopySettingSize));
                break;
            }
            case 1: {
                // Read into a local so that a size of 0, which permits a null buffer, still sends
                // the request.
                std::uint8_t one = 0;
                m_pKSMFP_Driver->ReadMFPSetting(&one, 1, 1);
                if (size != 0) lpbuf[0] = one;
                break;
            }
            case 2:
                // Sent even for no bytes: the device sees the request, as with type 1.
                m_pKSMFP_Driver->ReadMFPSetting(lpbuf, 2, size);
                break;
            default: break;  // nothing is sent for other types
        }
    });
    KSMFP_LOG("  ret<%s>", ret ? "true" : "false");
    return ret;
}

// This and the next four calls hand their byte to the command layer as it came, with no range
// check here.
BOOL CKG10::SendLockStatus(BYTE v) {
    return runLocked(OnSuccess::StoreErrors, [&] { m_pKSMFP_Driver->SendLockStatus(v); });
}
BOOL CKG10::SendCopyControl(BYTE v) {
    return runLocked(OnSuccess::StoreErrors, [&] { m_pKSMFP_Driver->SendCopyControl(v); });
}
BOOL CKG10::CopyModeChange(BYTE v) {
    return runLocked(OnSuccess::StoreErrors, [&] { m_pKSMFP_Driver->CopyModeChange(v); });
}
BOOL CKG10::SendMFPBinding(BYTE v) {
    return runLocked(OnSuccess::StoreErrors, [&] { m_pKSMFP_Driver->SendMFPBinding(v); });
}
BOOL CKG10::SendMFPPowerOFF(BYTE v) {
    return runLocked(OnSuccess::StoreErrors, [&] { m_pKSMFP_Driver->SendMFPPowerOFF(v); });
}

// The backup calls take no lock: they may run while another operation holds it.
template <typename Body>
static BOOL runUnlocked(CKG10& self, KSMFP_Driver* driver, Body&& body) {
    // Has to come first: the bodies use the command layer without testing it, and so does the
    // warning reset below.
    if (!driver) {
        self.setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    std::uint32_t code = ksmfp::kSuccess;
    try {
        body();
    } catch (const KSMFP_Error& e) {
        code = e.getErrorStatusCode();
    } catch (const std::bad_alloc&) {
        code = ksmfp::kAllocateMemoryFailed;
    }
    // Reached after success and after either caught failure, so no warning from this call is left
    // for the next one.
    driver->resetLastWarningStatus();
    // On success the last errors keep whatever an earlier call stored.
    if (code != ksmfp::kSuccess) self.setLastErrors(code);
    return code == ksmfp::kSuccess ? TRUE : FALSE;
}

BOOL CKG10::ReadBackupInfo(KSMFP_BackupInfo* pInfo) {
    return runUnlocked(*this, m_pKSMFP_Driver.get(), [&] {
        if (!pInfo) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadBackupInfo()\nno record");
        // Keeps old contents of the caller's record from passing for a reply when the transfer
        // fails.
        std::memset(pInfo, 0, sizeof *pInfo);
        // The last argument selects the reply: 0 here for the information record, 1 in
        // ReadBackupData for the data itself.
        m_pKSMFP_Driver->MFPBackupToPC(reinterpret_cast<std::uint8_t*>(pInfo), sizeof *pInfo, 0);
        ksmfp::DumpBACKUPINFO(pInfo);
    });
}

BOOL CKG10::ReadBackupData(BYTE* pBuffer, DWORD dwSize) {
    return runUnlocked(*this, m_pKSMFP_Driver.get(), [&] {
        if (dwSize != 0 && !pBuffer) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadBackupData()\nno buffer");
        // Sent even for no bytes, as the setting read does: the device sees the request.
        m_pKSMFP_Driver->MFPBackupToPC(pBuffer, dwSize, 1);
    });
}

BOOL CKG10::SendBackupDataFinishedEvent(DWORD dwData) {
    return runUnlocked(*this, m_pKSMFP_Driver.get(), [&] { m_pKSMFP_Driver->MFPBackupFinish(dwData); });
}

BOOL CKG10::SendFaxBoardData(WORD Type, DWORD Length, void* pData) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        // Loads the capability block if it is not there yet and keeps it in the member, so later
        // calls do not ask the device again.
        if (!m_pKSMFP_BitStream) m_pKSMFP_BitStream = GetDeviceCapability();
        // Checked before the data pointer: without the bit the body ends with kDeviceOk and sends
        // nothing, even when the pointer is null as well.
        if (!m_pKSMFP_BitStream->CheckBit(kCapFaxBoard))
            KSMFP_THROW(ksmfp::kDeviceOk, "at CKG10::SendFaxBoardData() FW does NOT support faxboard");
        if (Length != 0 && !pData) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::SendFaxBoardData()\nno data");
        m_pKSMFP_Driver->SendGeneralCommand(kSendFaxBoardOpcode, Type, Length, static_cast<std::uint8_t*>(pData));
    });
}

BOOL CKG10::ReadLcdInformation(LPpannel_info pPannelInfo) {
    BOOL ret = runLocked(OnSuccess::KeepErrors, [&] {
        if (!pPannelInfo) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::ReadLcdInformation()\nno record");
        m_pKSMFP_Driver->TestUint();
        // Filled locally first, so the caller's record changes only after the read has succeeded.
        // The casts then narrow each word to its field: 0x0102 in Words[0] arrives as 0x02 in
        // Value0.
        KSMFP_PanelInfo info {};
        m_pKSMFP_Driver->MFPReadPanelInfo(&info);
        pPannelInfo->Value0 = static_cast<BYTE>(info.Words[0]);
        pPannelInfo->Value1 = static_cast<BYTE>(info.Words[1]);
        pPannelInfo->Value2 = static_cast<WORD>(info.Words[2]);
        pPannelInfo->Value3 = static_cast<WORD>(info.Words[3]);
        pPannelInfo->Value4 = static_cast<BYTE>(info.Words[4]);
        pPannelInfo->Value5 = static_cast<BYTE>(info.Words[5]);
    });
    KSMFP_LOG("  ret<%s>", ret ? "true" : "false");
    return ret;
}

BOOL CKG10::SendApplistAndCheckSum(WORD totalsizes, LPVOID pApplistData) {
    BOOL ret = runLocked(OnSuccess::KeepErrors, [&] {
        if (totalsizes != 0 && !pApplistData)
            KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::SendApplistAndCheckSum()\nno data");
        // Takes the data first and the count second, the reverse of this method's own parameters.
        // The WORD count limits one call to 65535 bytes.
        m_pKSMFP_Driver->MFPSendApp(static_cast<const std::uint8_t*>(pApplistData), totalsizes);
    });
    KSMFP_LOG("  ret<%s>", ret ? "true" : "false");
    return ret;
}

// Sends its four fixed bytes through the same MFPSendApp command as the list, but only after
// TestUint has gone through; a failure there keeps them from being sent.
BOOL CKG10::SendApplistKey() {
    BOOL ret = runLocked(OnSuccess::KeepErrors, [&] {
        m_pKSMFP_Driver->TestUint();
        m_pKSMFP_Driver->MFPSendApp(reinterpret_cast<const std::uint8_t*>(kEcho), sizeof kEcho);
    });
    KSMFP_LOG("  ret<%s>", ret ? "true" : "false");
    return ret;
}
