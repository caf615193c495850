// KSGetImprinterAbility: what the device's imprinter can do, from its last
// status block and a fresh read of its information block.
#include <cstring>

#include "imprinter/imprinter.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "registry/memory_manager.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

// Four DWORDs back to back from the end of the 7-byte header, covering bytes 7-22 of the 71-byte
// block.
constexpr uint32_t kInfoValueOffsets[4] = {7, 11, 15, 19};

// Clears the record first, so that fields not filled here or by FillFromInformation reach the
// caller as zeros. The status bytes come from the last status read; no new one is made.
void FillFromStatus(const CImprinter* imp, ImprinterAbility* a)
{
    std::memset(a, 0, sizeof(*a));
    a->Version = KS_RECORD_VERSION_200;
    a->Size = sizeof(ImprinterAbility);
    std::memcpy(a->StatusBytes18To33, imp->byStatus + 18, sizeof(a->StatusBytes18To33));
    std::memcpy(a->StatusBytes14To17, imp->byStatus + 14, sizeof(a->StatusBytes14To17));
}

void FillFromInformation(const KS_Imprinter_Info_VER1& info, ImprinterAbility* a)
{
    for (int i = 0; i < 4; ++i) {
        DWORD v = 0;
        // The offsets are not multiples of 4, so memcpy is used instead of a DWORD pointer; the
        // bytes are taken in host order as they stand.
        std::memcpy(&v, info.byData + kInfoValueOffsets[i], sizeof(v));
        a->InformationValues[i] = v;
    }
}

long TransportFailure(CScannerManagerScannerItem* item)
{
    KsCallResult call(&item->LastStatus);
    call.LowerLayerFailed(item->pIoObject->GetStatusWord());
    return call.Finish();
}

// Fills the record the caller gave or a new one; a new one is given back
// again when the call fails.
long FillAbility(CScannerManagerScannerItem* item, void** slot)
{
    CImprinter* imp = item->pImprinter;
    void* block = *slot;
    const bool fresh = block == nullptr;
    if (fresh) {
        block = pMemManager != nullptr ? pMemManager->NewMem(sizeof(ImprinterAbility)) : nullptr;
        if (block == nullptr) {
            DbgPrintf(1, "memory allocation failed : %s", "ImprinterAbility");
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        }
    }
    // The result is put together in a local record, so a failed read leaves the caller's memory as
    // it was.
    ImprinterAbility ability;
    FillFromStatus(imp, &ability);
    KS_Imprinter_Info_VER1 info;
    if (!imp->GetImprinterInfo(&info)) {
        // Only a block allocated here is freed; *slot has not been changed yet, so the caller
        // keeps its null pointer.
        if (fresh)
            pMemManager->DeleteMem(block);
        return TransportFailure(item);
    }
    FillFromInformation(info, &ability);
    std::memcpy(block, &ability, sizeof(ability));
    *slot = block;
    return 0;
}

long GetAbility(CScannerManagerScannerItem* item, void** slot)
{
    IoObject* io = item->pIoObject;
    // IoLockEnd runs on both paths, and a failure's status word is read before it.
    long ret = io->IoLockStart() ? FillAbility(item, slot) : TransportFailure(item);
    io->IoLockEnd();
    return ret;
}

}  // namespace

extern "C" long KSGetImprinterAbility(DWORD, DWORD* HDevice, void** Record)
{
    DbgPrintf(1, "=> KSGetImprinterAbility -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    // A device without an imprinter object gets the same code as an unknown handle, and both are
    // tested before Record.
    if (item == nullptr || item->pImprinter == nullptr)
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    else if (Record == nullptr)
        ret = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    else
        ret = GetAbility(item, Record);
    DbgPrintf(1, "<= KSGetImprinterAbility ret=%d", static_cast<int>(ret));
    return ret;
}
