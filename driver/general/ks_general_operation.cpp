// KSGeneralOperation: the tag-addressed door to device values.
#include "general/general_read.h"
#include "general/general_write.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"

namespace {

const char* OperationName(BYTE operation)
{
    if (operation == KS_GENERAL_READ)
        return "Read";
    if (operation == KS_GENERAL_WRITE)
        return "Write";
    return "Unknow";
}

}  // namespace

// Resolves the handle to a device record and hands the tag to GeneralRead or GeneralSend, passing
// APID on without using it here. An operation that is neither reaches no device call and ends as a
// failure.
extern "C" long KSGeneralOperation(DWORD APID, DWORD* HDevice, BYTE Operation, DWORD Tag, DWORD DataType,
                                   DWORD Count, void* Data)
{
    DbgPrintf(1, "=> KSGeneralOperation -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, "  Operation=%s, Tag=%d, DataType=%x , Data Count=%d", OperationName(Operation),
              static_cast<int>(Tag), static_cast<unsigned>(DataType), static_cast<int>(Count));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    // Stays the answer when the handle has no record; there is then no LastStatus for a
    // KsCallResult to work on.
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        bool ok = false;
        if (Operation == KS_GENERAL_READ)
            ok = GeneralRead(APID, HDevice, item, Tag, DataType, Count, Data);
        else if (Operation == KS_GENERAL_WRITE)
            ok = GeneralSend(APID, HDevice, item, Tag, DataType, Count, Data);
        // GeneralSend has already set the last error when it returns false, so 0 goes along here
        // instead of a transport status.
        if (!ok)
            result.LowerLayerFailed(0);
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSGeneralOperation ret=%d", static_cast<int>(ret));
    return ret;
}
