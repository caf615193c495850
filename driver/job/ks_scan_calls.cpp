// KSStartScan and KSStopScan: the caller's bracket around every page.
#include <cstring>

#include "interface/driver_state.h"
#include "job/job_calls.h"
#include "job/job_end.h"
#include "job/job_features.h"
#include "job/job_start.h"
#include "job/page_mode_wake.h"
#include "ks_status.h"
#include "ksapi_job.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "reader/ap_read_thread.h"
#include "registry/scanner_item.h"

namespace {

uint8_t FillFlag(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a)
{
    if (item->pScanner->HWProcessFlag(1))
        return 1;
    const uint32_t format = a.ScanMode >> 24;
    return (a.CtrlMode & 2) != 0 && (format == 0 || format >= 8) ? 0 : 1;
}

// Duplex modes 4 and 5 read each side as a page cycle of its own, and the
// device reader waits for the next KSStartScan only before a sheet's front
// side: the rear side that follows starts without one. A wake-up for it
// would be taken by the reader's wait before the next sheet, and the wait
// for the sheet after would meet a reader held by the full pipe.
bool RearOfSimplexTransferSheet(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a)
{
    const DeviceDuplexMode mode = item->pScanner->GetDuplexMode();
    if (a.ScanMethod != 4 || (mode != 4 && mode != 5))
        return false;
    // Pages ended so far, the pieces of a page split by end of data not
    // counted: the coming page is the rear side when it is an even one.
    return (item->PageEnd.dwEndOfFilePageCount + 1) % 2 == 0;
}

void WakeForNextPage(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a)
{
    LockKsMutex(&item->mtxPageMode);
    const bool started = item->byPageModeFlag[0] != 0;
    UnlockKsMutex(&item->mtxPageMode);
    if ((a.CtrlMode & 1) == 0 || !item->pScanner->GetFeature(ksjob::kFeaturePageMode) || !started ||
        item->Reader.CarryOver.dwActive)
        return;
    if (a.ScanMethod == 4 && item->PageEnd.dwRearPage)
        return;  // the rear side of the sheet is already being read
    if (RearOfSimplexTransferSheet(item, a))
        return;
    WakeDeviceReader(item, __atomic_load_n(&item->PageEnd.dwEndOfFileFlow, __ATOMIC_ACQUIRE) != 0);
}

long LastCode(CScannerManagerScannerItem* item)
{
    if (item->LastStatus.LastError != 0)
        return item->LastStatus.LastError;
    if (item->LastStatus.LastMessage != 0)
        return item->LastStatus.LastMessage;
    return KS_NEG(VAZU_UNKNOW_ERROR);
}

long FailStart(CScannerManagerScannerItem* item, long code)
{
    EndJob(item);
    item->dwPageCounter = 0;
    item->PageEnd.dwEndOfFilePageCount = 0;
    return code != 0 ? code : LastCode(item);
}

long StartScan(CScannerManagerScannerItem* item, DWORD appId, DWORD* handle, ImageBackFunc callback, long blockSize)
{
    if (blockSize < 0 || blockSize > 0x7FFFFFFF)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    item->Reader.dwCallbackAppID = appId;
    if (!item->Resources.byBlockSizeAdjusted)
        item->Resources.dwApplicationBlockSize = uint32_t(blockSize);
    item->Reader.pImageCallback = callback;
    item->Reader.pCallbackHandle = handle;
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    item->Reader.byFillWithZeros = FillFlag(item, a);
    WakeForNextPage(item, a);
    if (!item->dwJobActive && !StartJob(item))
        return FailStart(item, 0);
    StartPage(item);
    ++item->dwPageCounter;
    DbgPrintf(1, " Start scan page %d", static_cast<int>(item->dwPageCounter));
    DbgPrintf(1, "Create AP read thread");
    __atomic_store_n(&item->Reader.byStopRequest, 0, __ATOMIC_RELEASE);
    uint32_t id = 0;
    if (!CreateKsThread(&item->Reader.hReadThread, APReadThread, item, &id))
        return FailStart(item, KS_NEG(VAZU_SYSTEM_ERROR));
    return 0;
}

long StopScan(CScannerManagerScannerItem* item, long control)
{
    if (control == 1)
        DoCancel(item);
    __atomic_store_n(&item->Reader.byStopRequest, 1, __ATOMIC_RELEASE);
    if (IsValidKsThread(&item->Reader.hReadThread)) {
        WaitKsThread(&item->Reader.hReadThread);
        DestroyKsThread(&item->Reader.hReadThread);
    }
    __atomic_store_n(&item->Reader.byStopRequest, 0, __ATOMIC_RELEASE);
    item->PageEnd.dwReport = 0;
    if (!item->dwJobActive) {
        DbgPrintf(1, " not in scanning state do nothing");
        return item->PageEnd.dwPageEndError ? LastCode(item) : 0;
    }
    const int pageOk = EndPage(item);
    DbgPrintf(1, "  %d page end", static_cast<int>(item->dwPageCounter));
    bool failed = !pageOk || item->PageEnd.dwReport;
    if (!item->dwJobActive) {
        DbgPrintf(1, "Do End Job ");
        const int jobOk = EndJob(item);
        if (pageOk && !jobOk)
            failed = true;
        if (item->pScanner->GetFeature(ksjob::kFeatureNoPaperLatch)) {
            item->byNoPaperLatch = 1;
            DbgPrintf(1, " !!! after this flag , always return no paper");
        }
    }
    return failed ? LastCode(item) : 0;
}

}  // namespace

extern "C" long KSStartScan(DWORD APID, DWORD* HDevice, ImageBackFunc Callback, long BlockSize)
{
    DbgPrintf(1, "=> KSStartScan -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, " block size = %d", static_cast<int>(BlockSize));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StartScan(item, APID, HDevice, Callback, BlockSize);
    DbgPrintf(1, "<= KSStartScan ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSStopScan(DWORD, DWORD* HDevice, long Control)
{
    DbgPrintf(1, "=> KSStopScan -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, " Ctrl = %ld", Control);
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StopScan(item, Control);
    DbgPrintf(1, "<= KSStopScan ret=%d", static_cast<int>(ret));
    return ret;
}
