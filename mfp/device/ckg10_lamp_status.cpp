// CKG10: feeder and light status, the lamp and the finish command. During a
// job the status calls answer from memory: the job holds the connection.
#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "interface/exported_data.h"
#include "os/debug.h"

namespace {
constexpr std::uint16_t kRollerAdfType = 0x40;
constexpr BYTE kDuplexMethod = 4;
}  // namespace

BOOL CKG10::GetADFStatus(BYTE* pStatus) {
    if (!pStatus) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    // This test comes before the job test, so a device without the roller feeder bit reports 0
    // even while a job runs.
    if ((m_ScannerAbilityEx.ScanMethod & kRollerAdfType) == 0) {
        *pStatus = 0;
        KSMFP_LOG("  m_ScannerAbilityEx.ScanMethod=%d, ret<true> -- in m_ScannerAbility.ScanMethod & kRollerADFType) == 0",
                  m_ScannerAbilityEx.ScanMethod);
        return TRUE;
    }
    // Must stay ahead of runLocked: the job holds the connection, so the status is answered as 1
    // without asking the device.
    if (m_bJobStarted) {
        *pStatus = 1;
        KSMFP_LOG("  ret<true> -- in m_bJobStarted just return");
        return TRUE;
    }
    // Covers the gap between the two sides of a duplex sheet: with an odd page number, say 3, and
    // blEndJob still 0, the status is 1 without a device read.
    if (m_ScanParameter.ScanMethod == kDuplexMethod && (m_dwScanningPageNo & 1) && blEndJob == 0) {
        *pStatus = 1;
        KSMFP_LOG("  ret<true> -- duplex rear just return");
        return TRUE;
    }
    return runLocked(OnSuccess::KeepErrors, [&] {
        // Zeroed first, so a field the driver leaves alone reads as 0.
        KSMFP_MediaStatus media {};
        m_pKSMFP_Driver->ReadMediaStatus(&media);
        *pStatus = media.ADFStatus;
        KSMFP_LOG("  *pStatus<0x%02x>", *pStatus);
    }, "  VAZU_DRIVER_BUSY");
}

BOOL CKG10::GetLightStatus(BYTE* pstatus) {
    if (!pstatus) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    // Answered before the lock is requested, for the same reason as in GetADFStatus.
    if (m_bJobStarted) {
        *pstatus = 1;
        KSMFP_LOG("  ret<true> -- in m_bJobStarted just return");
        return TRUE;
    }
    // The driver writes straight into the caller's byte; nothing is preset here if the read
    // throws.
    return runLocked(OnSuccess::KeepErrors, [&] { m_pKSMFP_Driver->ReadLightStatus(pstatus); });
}

BOOL CKG10::LampOn() {
    return runLocked(OnSuccess::KeepErrors, [&] { m_pKSMFP_Driver->SendLightControl(1); });
}

BOOL CKG10::LampOff() {
    return runLocked(OnSuccess::KeepErrors, [&] { m_pKSMFP_Driver->SendLightControl(0); });
}

// The log line comes before the lock, so the attempt is recorded even when the command itself
// fails.
BOOL CKG10::SendFinishCmd() {
    KSMFP_LOG("  void CKG10::SendFinishCmd ()");
    return runLocked(OnSuccess::StoreErrors, [&] { m_pKSMFP_Driver->SendFinish(); });
}
