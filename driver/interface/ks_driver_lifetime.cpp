// Bringing the driver up and down: the log, the control identifier, the
// scanner manager with its enumeration, the record registry and the JPEG
// codec library.
#include <mutex>
#include <new>

#include "interface/driver_state.h"
#include "interface/ip_address_list.h"
#include "interface/jpeg_library.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/memory_manager.h"
#include "registry/scanner_manager.h"

namespace {

std::mutex g_lifetimeLock;

uint16_t CtrlIDFromApplication(DWORD appId)
{
    const uint16_t low = static_cast<uint16_t>(appId & 0xFFFF);
    return low != 0 ? low : static_cast<uint16_t>(appId >> 16);
}

// Stops whatever runs and deletes everything the driver holds, jobs first:
// pipeline threads may still be inside the JPEG library or hold records.
void TearDown()
{
    if (pManager != nullptr) {
        ClearIpAddressList();
        pManager->TerminateAllJobAndDevice();
    }
    StopJpegLibrary();
    delete pMemManager;
    pMemManager = nullptr;
    delete pManager;
    pManager = nullptr;
}

long SetUp()
{
    if (pManager != nullptr) {
        // A repeated start enumerates again; running jobs are stopped first
        // so that no pipeline thread keeps a record that goes away.
        pManager->TerminateAllJobAndDevice();
        pManager->RefreshItemList();
    } else {
        pManager = new (std::nothrow) CScannerManager();
        if (pManager == nullptr)
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    }
    // The registry and the codec library of an earlier start stay in use, so
    // that records already handed out remain valid until the driver ends.
    if (pMemManager == nullptr) {
        pMemManager = new (std::nothrow) CLLDMemoryManager();
        if (pMemManager == nullptr)
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    }
    if (!StartJpegLibrary())
        return KS_NEG(VAZU_SYSTEM_ERROR);
    return 0;
}

}  // namespace

extern "C" long KSInitializeDriver(DWORD APID)
{
    std::lock_guard<std::mutex> guard(g_lifetimeLock);
    InitializeDbg(nullptr);
    DbgPrintf(1, "=> KSInitializeDriver ");
    CScannerManager::SetCtrlID(CtrlIDFromApplication(APID));
    long result = 0;
    try {
        result = SetUp();
    } catch (const std::bad_alloc&) {
        result = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    }
    if (result != 0)
        TearDown();
    DbgPrintf(1, "<= KSInitializeDriver ret=%d", static_cast<int>(result));
    if (result != 0)
        TerminateDbg();
    return result;
}

extern "C" long KSTerminateDriver(DWORD)
{
    std::lock_guard<std::mutex> guard(g_lifetimeLock);
    DbgPrintf(1, "=> KSTerminateDriver");
    TearDown();
    DbgPrintf(1, "<= KSTerminateDriver ret=%d", 0);
    TerminateDbg();
    return 0;
}
