// KSIOLock and KSIOUnlock: the explicit bracket of a command sequence. They
// make sure the device is open; no lock of the driver is taken.
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

// Opens the bracket and returns with it still open, so that several calls can follow; KSIOUnlock
// is its counterpart. The first parameter plays no part.
extern "C" long KSIOLock(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSIOLock -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        // The status word is read straight after the failed call, and Finish then yields the value
        // to return.
        if (!item->pIoObject->IoLockStart())
            result.LowerLayerFailed(item->pIoObject->GetStatusWord());
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSIOLock ret=%d", static_cast<int>(ret));
    return ret;
}

// Closes the bracket through IoLockEnd without checking here that KSIOLock came first; a refusal
// by the transport comes back as a failure.
extern "C" long KSIOUnlock(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSIOUnlock -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        if (!item->pIoObject->IoLockEnd())
            result.LowerLayerFailed(item->pIoObject->GetStatusWord());
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSIOUnlock ret=%d", static_cast<int>(ret));
    return ret;
}
