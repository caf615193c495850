// CKG10: the device's flash memory: the table of its areas, reads and
// writes at an address. A write reserves the device around the data and
// always gives the reservation back.
#include <cstring>

#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "os/debug.h"

namespace {

// More areas than any device has; a larger count is not believed.
constexpr std::uint32_t kMaxFlashAreas = 256;

KSMFP_FlashRAMOpParam paramAt(DWORD address) {
    KSMFP_FlashRAMOpParam p {};
    p.dwAddress = address;
    return p;
}

}  // namespace

BOOL CKG10::MFPReadFlashRAMInfo(KS_FlashRAMInformation* pInfo) {
    if (!pInfo) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    pInfo->Address = pInfo->TotalSize = pInfo->UsedSize = 0;
    pInfo->Version[0] = 0;
    pInfo->Flag = 0;
    BOOL ret = runLocked(OnSuccess::KeepErrors, [&] {
        m_pKSMFP_Driver->TestUint();
        std::uint32_t count = 0;
        m_pKSMFP_Driver->MFPReadFlashRAMCount(&count);
        if (count > kMaxFlashAreas)
            KSMFP_THROW(ksmfp::kSystemError, "at CKG10::MFPReadFlashRAMInfo\nflash area count out of range");
        m_FlashAreas.assign(count, KSMFP_FlashRAMInformation {});
        if (count) m_pKSMFP_Driver->MFPReadFlashRAMInfoArray(m_FlashAreas.data(), count);
        for (const KSMFP_FlashRAMInformation& e : m_FlashAreas) {
            if (e.Type != pInfo->Type) continue;
            static_assert(sizeof e == sizeof *pInfo, "one layout");
            std::memcpy(pInfo, &e, sizeof e);
            return;
        }
        KSMFP_THROW(ksmfp::kDeviceOk, "at CKG10::MFPReadFlashRAMInfo");
    });
    KSMFP_LOG("Address = 0x%x", static_cast<unsigned>(pInfo->Address));
    KSMFP_LOG("Flag = 0x%0x", static_cast<unsigned>(pInfo->Flag));
    KSMFP_LOG("TotalSize = %d", static_cast<int>(pInfo->TotalSize));
    KSMFP_LOG("Type = %d", static_cast<int>(pInfo->Type));
    KSMFP_LOG("UsedSize = %d", static_cast<int>(pInfo->UsedSize));
    KSMFP_LOG("dwErrorCode = %d", static_cast<int>(lastLongError()));
    KSMFP_LOG("byErrorCode = %d", static_cast<int>(lastByteError()));
    return ret;
}

BOOL CKG10::MFPReadFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        if (dwSize != 0 && !pBuffer) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::MFPReadFlashRAMData()\nno buffer");
        if (dwSize) std::memset(pBuffer, 0, dwSize);
        m_pKSMFP_Driver->TestUint();
        KSMFP_FlashRAMOpParam p = paramAt(dwAddress);
        m_pKSMFP_Driver->MFPSendFlashRAMparam(&p);
        KSMFP_LOG("to FW flashParam.dwAddress = 0x%x", static_cast<unsigned>(dwAddress));
        // Sent even for no bytes, as the setting read does: the device sees the request.
        m_pKSMFP_Driver->MFPReadFlashRAMData(pBuffer, dwSize);
    });
}

BOOL CKG10::MFPWriteFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        if (dwSize != 0 && !pBuffer) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::MFPWriteFlashRAMData()\nno data");
        m_pKSMFP_Driver->TestUint();
        KSMFP_FlashRAMOpParam p = paramAt(dwAddress);
        m_pKSMFP_Driver->MFPSendFlashRAMparam(&p);
        KSMFP_LOG("Send Flash RAM Operation Parameter flashParam.dwAddress = 0x%x", static_cast<unsigned>(dwAddress));
        m_pKSMFP_Driver->ReserveMFP();
        // Once reserved, the device is released again whatever the write did.
        try {
            m_pKSMFP_Driver->MFPWriteFlashRAMData(pBuffer, dwSize);
        } catch (const KSMFP_Error&) {
            try {
                m_pKSMFP_Driver->ReleaseMFP();
            } catch (const KSMFP_Error&) {
            }
            throw;
        }
        m_pKSMFP_Driver->ReleaseMFP();
    });
}
