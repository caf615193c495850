#include "job/job_threads.h"

#include "log/driver_log.h"
#include "reader/io_thread.h"
#include "registry/scanner_item.h"
#include "stages/stage_threads.h"

namespace {

bool Start(CScannerManagerScannerItem* item, KsPipelineThreadSlot slot, void* (*entry)(void*))
{
    KsPipelineThread& t = item->Resources.Thread[slot];
    return CreateKsThread(&t.hThread, entry, item, &t.dwThreadId);
}

}  // namespace

bool StartPipelineThreads(CScannerManagerScannerItem* item)
{
    // Consumers first, the device reader last, so that every pipe has its
    // reader before data arrive. A thread that cannot start leaves the
    // started ones to the job end, which aborts the pipes and joins them.
    const KsJobSetup& j = item->Job;
    const bool jpegStage = j.dwJpegWithChain || j.dwJpegWithoutChain;
    if (jpegStage && !j.dwDecodeOnly && !Start(item, KS_THREAD_JPEG_ENCODE, JpegEncodeThread))
        return false;
    if (item->Resources.pChain[KS_CHAIN_FRONT] != nullptr && !Start(item, KS_THREAD_IMAGE_PROCESS, ImageProcesingThread))
        return false;
    if ((jpegStage || j.dwDecodeOnly) && !Start(item, KS_THREAD_JPEG_DECODE, JpegDecodeThread))
        return false;
    if (j.dwIRUV && !Start(item, KS_THREAD_IRUV_SPLIT, DeIRUVThread))
        return false;
    if (j.dwDemultiplex) {
        DbgPrintf(1, "Create DeMux thread");
        if (!Start(item, KS_THREAD_DEMULTIPLEX, DeDuplexThread))
            return false;
    }
    DbgPrintf(1, "Create IO thread");
    return Start(item, KS_THREAD_DEVICE_IO, IOThread);
}

void JoinPipelineThreads(CScannerManagerScannerItem* item)
{
    for (KsPipelineThread& t : item->Resources.Thread) {
        if (!IsValidKsThread(&t.hThread))
            continue;
        WaitKsThread(&t.hThread);
        DestroyKsThread(&t.hThread);
    }
    if (IsValidKsThread(&item->Reader.hReadThread)) {
        WaitKsThread(&item->Reader.hReadThread);
        DestroyKsThread(&item->Reader.hReadThread);
    }
}
