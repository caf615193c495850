// KSReadPushButton: the device's push-button state for the caller.
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "peripherals/button_reader.h"
#include "registry/memory_manager.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

// Serves for the allocation, the clearing and the Size reported to the caller, so it has to match
// the layout of READBUTTONINDEX_VER200.
constexpr WORD kButtonRecordSize = 20;

void LogRecord(const READBUTTONINDEX_VER200* r)
{
    DbgPrintf(2, "pButtonIndex->PressState: %x", r->PressState);
    for (int i = 0; i < 5; ++i)
        DbgPrintf(2, "pButtonIndex->ButtonIndex[%d]: %d", i, r->ButtonIndex[i]);
    DbgPrintf(2, "pButtonIndex->FuncNum: %d", r->FuncNum);
}

// The caller's record, or a new zeroed one from the record registry.
READBUTTONINDEX_VER200* TakeRecord(void** slot)
{
    if (*slot != nullptr)
        return static_cast<READBUTTONINDEX_VER200*>(*slot);
    void* block = pMemManager != nullptr ? pMemManager->NewMem(kButtonRecordSize) : nullptr;
    if (block == nullptr) {
        DbgPrintf(1, "memory allocation failed : %s", "pButtonIndex");
        return nullptr;
    }
    std::memset(block, 0, kButtonRecordSize);
    *slot = block;
    // The slot keeps the new record even if the read that follows fails; a later call with the
    // same slot reuses it instead of allocating again.
    return static_cast<READBUTTONINDEX_VER200*>(block);
}

// Takes the record before it looks at the job flag, so the caller gets one during a job too.
long ReadButtons(CScannerManagerScannerItem* item, void** slot)
{
    KsCallResult result(&item->LastStatus);
    READBUTTONINDEX_VER200* record = TakeRecord(slot);
    if (record == nullptr)
        return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    if (item->dwJobActive) {
        // The job owns the device: no exchange may cut into its stream.
        DbgPrintf(1, "APJobWorking");
        // This success has all fields 0, Size included, whereas a completed read reports Size 20.
        std::memset(record, 0, kButtonRecordSize);
        return 0;
    }
    const bool ok = UsesBulkButtonMode(item) ? ReadButtonsBulk(item, record) : ReadButtonsInterrupt(item, record);
    if (!ok) {
        // The transport's status word holds the reason; Finish gives the code to return.
        result.LowerLayerFailed(item->pIoObject->GetStatusWord());
        return result.Finish();
    }
    record->Size = kButtonRecordSize;
    // A record supplied by the caller may still hold old bytes here.
    std::memset(record->Reserved, 0, sizeof(record->Reserved));
    LogRecord(record);
    return 0;
}

}  // namespace

// Record is the address of the caller's pointer: a null pointer stored there asks for a new
// record, while a null Record is a parameter error. The handle is checked first, so an unknown
// handle with a null Record reports the missing scanner.
extern "C" long KSReadPushButton(DWORD, DWORD* HDevice, void** Record)
{
    DbgPrintf(1, "=> KSReadPushButton -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    if (item == nullptr)
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    else if (Record == nullptr)
        ret = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    else
        ret = ReadButtons(item, Record);
    DbgPrintf(1, "<= KSReadPushButton ret=%d", static_cast<int>(ret));
    return ret;
}
