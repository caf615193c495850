#include "interface/driver_state.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/memory_manager.h"

extern "C" long KSMemFree(DWORD, void* Block)
{
    DbgPrintf(1, "=> KSMemFree");
    // After the driver ended every block is gone already.
    if (pMemManager != nullptr)
        pMemManager->DeleteMem(Block);
    DbgPrintf(1, "<= KSMemFree ret=%d", 0);
    return 0;
}
