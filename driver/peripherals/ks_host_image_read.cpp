// KSStartRead and KSStopRead: a scan in host-image mode, in which the job
// start sends the stored image instead of feeding paper.
//
// The page calls belong to the job engine. They are referenced weakly so
// that this family links on its own; in the driver library the job
// engine's definitions are taken, and without them the read fails plainly.
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"

extern "C" long KSStartScan(DWORD APID, DWORD* HDevice, ImageBackFunc Callback, long BlockSize)
    __attribute__((weak));
extern "C" long KSStopScan(DWORD APID, DWORD* HDevice, long Control) __attribute__((weak));

namespace {

long StartRead(DWORD appId, DWORD* handle, CScannerManagerScannerItem* item, ImageBackFunc callback,
               DWORD blockSize)
{
    item->byHostImageMode = 1;
    if (callback == nullptr)
        item->byNoCallback = 1;
    if (KSStartScan == nullptr) {
        DbgPrintf(1, "no job engine in this driver");
        return KS_NEG(VAZU_SYSTEM_ERROR);
    }
    return KSStartScan(appId, handle, callback, static_cast<long>(blockSize));
}

long StopRead(DWORD appId, DWORD* handle, CScannerManagerScannerItem* item)
{
    long ret = 0;
    if (KSStopScan != nullptr)
        ret = KSStopScan(appId, handle, 0);
    item->byHostImageMode = 0;
    item->byNoCallback = 0;
    return ret;
}

}  // namespace

extern "C" long KSStartRead(DWORD APID, DWORD* HDevice, ImageBackFunc Callback, DWORD BlockSize)
{
    DbgPrintf(1, "=> KSStartRead -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret =
        item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StartRead(APID, HDevice, item, Callback, BlockSize);
    DbgPrintf(1, "<= KSStartRead ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSStopRead(DWORD APID, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSStopRead -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StopRead(APID, HDevice, item);
    DbgPrintf(1, "<= KSStopRead ret=%d", static_cast<int>(ret));
    return ret;
}
