// The flat exports with bodies of their own: driver start and end, the
// choice of device, the status reads and cancel.
#include <new>

#include "device/ckg10.h"
#include "flat_interface.h"
#include "interface/export_macro.h"
#include "interface/exported_data.h"
#include "os/debug.h"

namespace {

// Starts, selects, queries, cancels and ends the single driver object held in pKSAPI_Driver, the
// state these exports share. InitializeDriver must come first: it replaces whatever object exists
// and publishes a new CKG10, and the other calls reach the device only through that pointer. With
// no object, SelectDevice and TerminateDriver return FALSE, the status reads still return TRUE but
// hand back 250, and DoCancel does nothing.
constexpr std::uint8_t kNoDriverByteError = 250;
constexpr long kNoDriverLongError = 250;

// The result of TerminateDriver is ignored and its exceptions are swallowed, so the delete and the
// null pointer follow either way.
void endDriverObject() {
    if (!pKSAPI_Driver) return;
    try {
        pKSAPI_Driver->TerminateDriver();
    } catch (...) {
    }
    delete pKSAPI_Driver;
    pKSAPI_Driver = nullptr;
}

}  // namespace

extern "C" {

KSMFP_EXPORT BOOL WINAPI InitializeDriver(void) {
    ksmfp::Debug::InitializeDbg("KG20Log");
    KSMFP_LOG("=> BOOL WINAPI InitializeDriver( void )");
    // A second start ends the earlier driver object first: one per process.
    endDriverObject();
    CKG10* driver = nullptr;
    try {
        driver = new CKG10();
    } catch (...) {
        // The pointer is still null here, because the earlier object is already gone and the new
        // one was never published.
        return FALSE;
    }
    // Publishing before the device check keeps the object alive when FALSE is returned, so a later
    // status read asks it instead of reporting 250. The next InitializeDriver or TerminateDriver
    // frees it.
    pKSAPI_Driver = driver;
    if (!driver->deviceFound()) return FALSE;
    BOOL ret = FALSE;
    try {
        ret = driver->InitializeDriver() ? TRUE : FALSE;
    } catch (...) {
        ret = FALSE;
    }
    KSMFP_LOG("<= BOOL WINAPI InitializeDriver( void ), ret=%d", ret);
    return ret;
}

// The backend names the device its frontend chose; without this call the
// driver keeps the first attached device of the model.
KSMFP_EXPORT BOOL WINAPI SelectDevice(char* szTargetID) {
    // The %s format needs a real string, so null is logged as text; the driver still receives the
    // original pointer.
    KSMFP_LOG("=> BOOL WINAPI SelectDevice(char *szTargetID<%s>)", szTargetID ? szTargetID : "(null)");
    BOOL ret = FALSE;
    // CKG10 is the only device class behind the driver object.
    if (auto* driver = static_cast<CKG10*>(pKSAPI_Driver)) {
        try {
            ret = driver->SelectDevice(szTargetID);
        } catch (...) {
            ret = FALSE;
        }
    }
    KSMFP_LOG("<= BOOL WINAPI SelectDevice, ret=%d", ret);
    return ret;
}

KSMFP_EXPORT BOOL WINAPI TerminateDriver(void) {
    KSMFP_LOG("=> BOOL WINAPI TerminateDriver(void)");
    BOOL ret = FALSE;
    if (pKSAPI_Driver) {
        try {
            ret = pKSAPI_Driver->TerminateDriver() ? TRUE : FALSE;
        } catch (...) {
            ret = FALSE;
        }
        // The object goes even when its own TerminateDriver failed or threw, so a second call
        // finds null and returns FALSE.
        delete pKSAPI_Driver;
        pKSAPI_Driver = nullptr;
    }
    KSMFP_LOG("<= BOOL WINAPI TerminateDriver, ret=%d", ret);
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetScannerStatus(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, LPBYTE ErrorCode) {
    KSMFP_LOG("=> BOOL WINAPI GetScannerStatus(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, LPBYTE ErrorCode)");
    BOOL ret = TRUE;
    if (!pKSAPI_Driver) {
        if (ErrorCode) *ErrorCode = kNoDriverByteError;
    } else {
        ret = pKSAPI_Driver->GetScannerStatus(PPAddress, PPType, ScanMode, ErrorCode) ? TRUE : FALSE;
    }
    KSMFP_LOG("<= BOOL WINAPI GetScannerStatus, ret=%d", ret);
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetScannerStatusEx(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, long* ErrorCode) {
    KSMFP_LOG("=> BOOL WINAPI GetScannerStatusEx(LPBYTE PPAddress, LPBYTE PPType, LPBYTE ScanMode, long *ErrorCode)");
    BOOL ret = TRUE;
    if (!pKSAPI_Driver) {
        if (ErrorCode) *ErrorCode = kNoDriverLongError;
    } else {
        ret = pKSAPI_Driver->GetScannerStatusEx(PPAddress, PPType, ScanMode, ErrorCode) ? TRUE : FALSE;
    }
    KSMFP_LOG("<= BOOL WINAPI GetScannerStatusEx, ret=%d", ret);
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetLastStatusCode(void*, long* code) {
    long value = 0;
    // Reading into a local lets code be null; without a driver the local becomes 250.
    GetScannerStatusEx(nullptr, nullptr, nullptr, &value);
    if (code) *code = value;
    return TRUE;
}

KSMFP_EXPORT void WINAPI DoCancel(void) {
    KSMFP_LOG("=> void WINAPI DoCancel( void )");
    if (pKSAPI_Driver) pKSAPI_Driver->DoCancel();
    KSMFP_LOG("<= void WINAPI DoCancel");
}

}  // extern "C"
