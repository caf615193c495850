/*
 * Each helper logs a level-1 line naming the affected item, then passes its own code to one shared
 * routine, so the record and the transport get the same value.
 */
#include "prepare/prepare_support.h"

#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

void SetFailure(CScannerManagerScannerItem* item, long code)
{
    item->LastStatus.LastError = code;
    // Without a transport object the record alone carries the code.
    if (item->pIoObject != nullptr)
        item->pIoObject->SetStatusWord(static_cast<int32_t>(code));
}

}  // namespace

void PrepareOutOfMemory(CScannerManagerScannerItem* item, const char* what)
{
    DbgPrintf(1, "memory allocation failed : %s", what);
    SetFailure(item, -2006);
}

void PrepareBadDeviceData(CScannerManagerScannerItem* item, const char* what)
{
    DbgPrintf(1, "Unusable device data : %s", what);
    SetFailure(item, -2999);
}

void PrepareBadRequest(CScannerManagerScannerItem* item, const char* what)
{
    DbgPrintf(1, "Unsupported request : %s", what);
    SetFailure(item, -2005);
}
