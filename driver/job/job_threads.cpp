#include "job/job_threads.h"

#include "log/driver_log.h"
#include "reader/io_thread.h"
#include "registry/scanner_item.h"

bool StartPipelineThreads(CScannerManagerScannerItem* item)
{
    // The plans this engine accepts need no stage thread between the
    // device reader and the per-page reader.
    KsPipelineThread& io = item->Resources.Thread[KS_THREAD_DEVICE_IO];
    DbgPrintf(1, "Create IO thread");
    return CreateKsThread(&io.hThread, IOThread, item, &io.dwThreadId);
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
