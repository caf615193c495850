/*
 * Gives each NVM body the same bracket: find the device, take its I/O lock, run the body, unlock,
 * finish the status.
 */
#include "nvm/nvm_call.h"

#include "interface/driver_state.h"
#include "ks_status.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

long RunNvmCall(const uint32_t* handle, KsNvmBody body, void* context)
{
    CScannerManagerScannerItem* item = FindDeviceRecord(handle);
    if (item == nullptr)
        return KS_NEG(VAZU_NOT_FOUND_SCANNER);
    KsCallResult result(&item->LastStatus);
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart()) {
        result.LowerLayerFailed(io->GetStatusWord());
        return result.Finish();
    }
    long code = 0;
    // A nonzero code from the body takes precedence; zero attributes the failure to the lower
    // layer. Both paths still reach IoLockEnd.
    if (!body(item, context, &code)) {
        if (code != 0)
            result.Fail(code);
        else
            result.LowerLayerFailed(0);
    }
    io->IoLockEnd();
    return result.Finish();
}
