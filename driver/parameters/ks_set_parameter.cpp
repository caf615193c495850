// KSSetParameter: checks and stores the application's scan request; during
// a job it only compares, since a job keeps the request it started with.
#include <algorithm>
#include <cstring>

#include "check/scan_parameter_check.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "parameters/scan_parameter_log.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

constexpr uint32_t kIrUvAsUvIr = 0x08000007;
constexpr uint32_t kUvIr = 0x09000006;

// The caller's Size decides the dump, but never beyond the record.
void DumpRequest(const SCANPARAMETER_VER200* request)
{
    // Copied out bytewise because the caller's record need not be aligned; the version is at
    // offset 0 and the size at offset 2.
    WORD version = 0;
    WORD size = 0;
    std::memcpy(&version, request, sizeof(version));
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(request) + 2, sizeof(size));
    DbgPrintf(1, "======= User set parameter version = %i =======", version);
    DbgDump(1, request, std::min<DWORD>(size, sizeof(SCANPARAMETER_VER200)));
}

// During a job this leaves the model untouched and result without a failure, even when the request
// differs. Outside a job the request is stored and then checked.
void StoreOrCompare(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& request, KsCallResult& result)
{
    CScanner* model = item->pScanner;
    if (item->dwJobActive) {
        SCANPARAMETER_UNION stored;
        model->GetAPScanParameter(&stored);
        if (std::memcmp(&stored, &request, sizeof(stored)) != 0)
            DbgPrintf(1, "WARNING: AP transfer different scan parameter, we afread it will make error in the next "
                         "steps.");
        else
            DbgPrintf(1, "AP transfer same scan parameter, we bypass it");
        return;
    }
    model->SetAPScanParameter(&request);
    // The check is given only the item, so the request has to be in the model before it runs.
    if (!CheckScanParameter(item))
        result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
}

void SetParameter(CScannerManagerScannerItem* item, const SCANPARAMETER_VER200* request, KsCallResult& result)
{
    if (request == nullptr) {
        result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        return;
    }
    DumpRequest(request);
    SCANPARAMETER_UNION copy;
    // From here on only the converted copy is used; the caller's record is never changed.
    if (!TransToUnionScanParameter(&copy, request)) {
        result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        return;
    }
    // Done before logging, storing and comparing, so that the model holds just the one form. An
    // application that repeats this mode during a job therefore still matches the stored request.
    if (copy.ScanMode == kIrUvAsUvIr) {
        copy.ScanMode = kUvIr;
        DbgPrintf(1, " Set UV+IR as IR+UV !!");
    }
    LogScanParameter(copy);
    StoreOrCompare(item, copy, result);
}

}  // namespace

extern "C" long KSSetParameter(DWORD, DWORD* HDevice, SCANPARAMETER_VER200* Parameter)
{
    DbgPrintf(1, "=> KSSetParameter -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    // This value stands when the handle has no device record; no call result is made then, as
    // there is no LastStatus to bind it to.
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        // The transport is locked only outside a job. The answer is kept in a variable so that the
        // unlock below matches the lock even if dwJobActive changes in between.
        const bool locked = item->dwJobActive == 0;
        // When the lock fails, the transport's status word becomes the reason, the request is not
        // looked at and no unlock follows.
        if (locked && !io->IoLockStart()) {
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            SetParameter(item, Parameter, result);
            if (locked)
                io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSSetParameter ret=%d", static_cast<int>(ret));
    return ret;
}
