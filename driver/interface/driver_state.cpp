/*
 * Holds the driver's two shared pointers and looks up device records through the manager,
 * answering null while there is no manager.
 */
#include "interface/driver_state.h"

#include "registry/scanner_manager.h"

CScannerManager* pManager = nullptr;
CLLDMemoryManager* pMemManager = nullptr;

CScannerManagerScannerItem* FindDeviceRecord(const uint32_t* handle)
{
    if (handle == nullptr || pManager == nullptr)
        return nullptr;
    return pManager->GetTargetScannerItem(*handle);
}

int TraceHandle(const uint32_t* handle)
{
    return handle != nullptr ? static_cast<int>(*handle) : 0;
}
