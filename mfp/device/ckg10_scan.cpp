// CKG10: the scan job operations. This build does not run scan jobs yet:
// each operation fails with a clear error instead of touching the device.
#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "os/debug.h"

BOOL CKG10::operationNotAvailable(const char* name) {
    KSMFP_LOG("  %s: not available in this build", name);
    setLastErrors(hasCommandLayer() ? ksmfp::kUnknownError : ksmfp::kNotFoundScanner);
    return FALSE;
}

BOOL CKG10::SetScanParameter(LPSCANPARAMETER) { return operationNotAvailable("SetScanParameter"); }
BOOL CKG10::SetGammaTable(BYTE*, BYTE, WORD) { return operationNotAvailable("SetGammaTable"); }

BOOL CKG10::StartScanJob(bool bFromExport) {
    // The export's call only announces the job; the device job starts with
    // the first StartScan.
    if (bFromExport) return TRUE;
    return operationNotAvailable("StartScanJob");
}

BOOL CKG10::StartScan() { return operationNotAvailable("StartScan"); }
BOOL CKG10::ReadScan(BYTE*, BYTE*, DWORD) { return operationNotAvailable("ReadScan"); }
BOOL CKG10::ReadScanEx(IO_STATUS*) { return operationNotAvailable("ReadScanEx"); }
BOOL CKG10::StopScan() { return operationNotAvailable("StopScan"); }
BOOL CKG10::EndScanJob() { return operationNotAvailable("EndScanJob"); }

void CKG10::DoCancel() {
    KSMFP_LOG("  void CKG10::DoCancel( void )");
    m_bAppDoCancel = 1;
}

BOOL CKG10::GetADFStatus(BYTE*) { return operationNotAvailable("GetADFStatus"); }
BOOL CKG10::GetLightStatus(BYTE*) { return operationNotAvailable("GetLightStatus"); }
BOOL CKG10::LampOn() { return operationNotAvailable("LampOn"); }
BOOL CKG10::LampOff() { return operationNotAvailable("LampOff"); }
BOOL CKG10::SendFinishCmd() { return operationNotAvailable("SendFinishCmd"); }
