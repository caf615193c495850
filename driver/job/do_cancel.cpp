/*
 * Marks a scan as cancelled and, for a started page-mode job on a model with that feature, nudges
 * the device reader.
 */
#include "job/job_calls.h"
#include "job/job_features.h"
#include "job/page_mode_wake.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"

void DoCancel(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "=> DoCancel");
    EnterKsCriticalSection(&item->csCancel);
    // Before the first page is counted the flag stays as it was.
    if (item->dwPageCounter != 0)
        item->dwCancel = 1;
    LeaveKsCriticalSection(&item->csCancel);
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    // Copied under the mutex, so the nudge runs with neither lock held.
    LockKsMutex(&item->mtxPageMode);
    const bool started = item->byPageModeFlag[0] != 0;
    UnlockKsMutex(&item->mtxPageMode);
    if ((a.CtrlMode & 1) && item->pScanner->GetFeature(ksjob::kFeaturePageMode) && started)
        NudgeDeviceReaderToCancel(item);
    DbgPrintf(1, "<= DoCancel ");
}
