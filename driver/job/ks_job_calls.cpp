// KSStartJob and KSStopJob: the caller's bracket around a job.
#include <cstring>

#include "imprinter/imprinter_job.h"
#include "interface/driver_state.h"
#include "job/job_calls.h"
#include "job/job_engine_state.h"
#include "job/job_features.h"
#include "ks_status.h"
#include "ksapi_job.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/device_hooks.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeHWProcess = 0x98;
constexpr uint32_t kHWBlockSize = 68;

// Clears what an earlier job left in the record; the device job itself starts later, in the first
// KSStartScan. Only a record with byDeviceImageProcess set causes device traffic here.
long StartJobCall(CScannerManagerScannerItem* item)
{
    LockKsMutex(&item->mtxPageMode);
    // WakeDeviceReader waits on these flags under the same mutex. An ended flag left from the last
    // job would make it skip its wait for the new reader.
    for (uint8_t& flag : item->byPageModeFlag)
        flag = 0;
    UnlockKsMutex(&item->mtxPageMode);
    std::memset(&item->LastSentScanParameter, 0, sizeof(item->LastSentScanParameter));
    std::memset(JobStateOf(item).byJobValues, 0xFF, KS_JOB_VALUE_BYTES);
    item->byHostImageMode = 0;
    item->byNoCallback = 0;
    CScanner* model = item->pScanner;
    // StopScan sets this latch at the end of a job, and the paper query then answers "no paper"
    // without asking the device until it is cleared here.
    if (model->GetFeature(ksjob::kFeatureNoPaperLatch))
        item->byNoPaperLatch = 0;
    if (!item->byDeviceImageProcess)
        return 0;
    HWIMAGEPROCPARAMETER_UNION empty;
    std::memset(&empty, 0, sizeof(empty));
    model->SetAPHWImageProcParm(&empty, 1);
    model->SetAPHWImageProcParm(&empty, 2);
    // FillFlag forces zero filling while flag 1 is nonzero; cleared, the choice falls to the scan
    // parameter.
    model->HWProcessFlag(0) = 0;
    model->HWProcessFlag(1) = 0;
    IoObject* io = item->pIoObject;
    // Byte 3 repeats the block's own length, 68; the bytes after it are zero.
    uint8_t block[kHWBlockSize] = {0, 0, 100, kHWBlockSize};
    const bool ok = io->IoLockStart() && io->Send(block, sizeof(block), kDataTypeHWProcess);
    io->IoLockEnd();
    if (ok)
        return 0;
    // A status word of 0 would read as success, so a general system error takes its place.
    item->LastStatus.LastError = io->GetStatusWord() != 0 ? io->GetStatusWord() : KS_NEG(VAZU_SYSTEM_ERROR);
    return item->LastStatus.LastError;
}

long StopJobCall(uint32_t appId, uint32_t* handle, CScannerManagerScannerItem* item)
{
    long ret = 0;
    if (item->dwJobActive) {
        DbgPrintf(1, "KSStopJob have job stop");
        // A job that already has an error recorded is not cancelled again. Control 0 below
        // likewise keeps KSStopScan from calling DoCancel a second time.
        if (item->LastStatus.LastError == 0)
            DoCancel(item);
        ret = KSStopScan(appId, handle, 0);
    }
    // The imprinter is stopped even when the scan stop failed; its code is returned only if the
    // scan stop gave none, so the first failure wins.
    const long imprinter = StopImprinterForJob(item);
    if (ret == 0)
        ret = imprinter;
    item->pIoObject->IoLockEnd();
    return ret;
}

// Unlike KSStopJob, an unknown handle counts as success here: there is no job to stop.
long StopJobByHandle(uint32_t appId, uint32_t* handle)
{
    CScannerManagerScannerItem* item = FindDeviceRecord(handle);
    return item == nullptr ? 0 : StopJobCall(appId, handle, item);
}

struct RegisterStopJob {
    RegisterStopJob() { SetStopJobFunction(StopJobByHandle); }
} registerStopJob;

}  // namespace

extern "C" long KSStartJob(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=>KSStartJob -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StartJobCall(item);
    DbgPrintf(1, "<=KSStartJob out = %i", static_cast<int>(ret));
    return ret;
}

extern "C" long KSStopJob(DWORD APID, DWORD* HDevice)
{
    DbgPrintf(1, "=>KSStopJob -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StopJobCall(APID, HDevice, item);
    DbgPrintf(1, "<=KSStopJob out = %i", static_cast<int>(ret));
    return ret;
}
