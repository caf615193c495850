// EndJob: ends every thread of the job and releases what the job holds.
#include "job/job_end.h"

#include "image/chain/image_process.h"
#include "job/continuous_job_end.h"
#include "job/job_engine_state.h"
#include "job/job_resources.h"
#include "job/job_threads.h"
#include "job/page_mode_wake.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

// A device reader still running when the job ends (a job start that failed
// half-way, or a reader waiting for the next page) is told to stop: the
// cancel flag and the page-mode wake end its waits, and aborted pipes end
// any write or throttle it is blocked in. Every thread can then be joined.
void StopRemainingThreads(CScannerManagerScannerItem* item)
{
    if (IsValidKsThread(&item->Resources.Thread[KS_THREAD_DEVICE_IO].hThread)) {
        EnterKsCriticalSection(&item->csCancel);
        item->dwCancel = 1;
        LeaveKsCriticalSection(&item->csCancel);
        NudgeDeviceReaderToCancel(item);
    }
    AbortJobPipes(item);
}

void ClearJobFlags(CScannerManagerScannerItem* item)
{
    // The device job is over with its threads and pipes, whatever the last
    // packet said (a duplex multi-feed sets the flag again for the rear
    // side): the next page starts a new one.
    item->dwJobStarted = 0;
    item->PageEnd.dwRearPage = 0;
    item->dwPageCounter = 0;
    item->PageEnd.dwEndOfFilePageCount = 0;
    // A page split by an end of file does not reach into the next job.
    item->Reader.CarryOver = KsEndOfFileCarryOver{};
    item->Resources.byBlockSizeAdjusted = 0;
    LockKsMutex(&item->mtxPageMode);
    for (uint8_t& flag : item->byPageModeFlag)
        flag = 0;
    UnlockKsMutex(&item->mtxPageMode);
    EnterKsCriticalSection(&item->csCancel);
    item->dwCancel = 0;
    LeaveKsCriticalSection(&item->csCancel);
}

void DeleteChains(CScannerManagerScannerItem* item)
{
    for (CImageProcess*& chain : item->Resources.pChain) {
        delete chain;
        chain = nullptr;
    }
}

}  // namespace

int EndJob(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "=>EndJob()");
    SCANPARAMETER_UNION d;
    item->pScanner->GetNewScanParameter(&d);
    EnterKsCriticalSection(&item->csCancel);
    const bool cancelled = item->dwCancel != 0;
    LeaveKsCriticalSection(&item->csCancel);
    const int result = DrainContinuousScan(item);
    StopRemainingThreads(item);
    JoinPipelineThreads(item);
    FreeJobBuffers(item);
    ClearJobFlags(item);
    DeleteJobPipes(item);
    DeleteChains(item);
    const KsJobSetup& j = item->Job;
    const bool releasedEarly = (d.ExtParam0 & 0x30) == 0x10 && j.dwDuplex && !j.dwContinuousDuplex && !cancelled &&
                               item->LastStatus.LastError == -VAZU_MULTI_FEED;
    if (!releasedEarly) {
        item->pIoObject->ReleaseUnit(2);
        item->pIoObject->IoLockEnd();
    }
    item->pIoObject->FinishReadImage();
    JobStateOf(item).Read = KsReadPipeState{};
    DbgPrintf(1, "<=EndJob() ret=%d", result);
    return result;
}
