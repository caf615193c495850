/*
 * Turns a failed step's kind into the record's last error and a log line; `what` is used only for
 * out of memory, where null logs as empty text.
 */
#include "job/job_failure.h"

#include "ks_status.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

void RecordJobFailure(CScannerManagerScannerItem* item, const KsJobFailure& failure, const char* what)
{
    switch (failure.kind) {
    case KsJobFailure::Transport: {
        const long status = item->pIoObject->GetStatusWord();
        // A last error of 0 means success, so a failure with an empty status word becomes a system
        // error.
        item->LastStatus.LastError = status != 0 ? status : KS_NEG(VAZU_SYSTEM_ERROR);
        DbgPrintf(1, "IO error!");
        break;
    }
    case KsJobFailure::Code:
        item->LastStatus.LastError = failure.code;
        DbgPrintf(1, "Get error code=%d", static_cast<int>(failure.code));
        break;
    case KsJobFailure::OutOfMemory:
        item->LastStatus.LastError = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        DbgPrintf(1, "memory allocation failed : %s", what != nullptr ? what : "");
        break;
    }
}
