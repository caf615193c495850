#include <new>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/scanner_manager.h"

extern "C" long KSGetDeviceList(DWORD, DEVLIST** List, DWORD* Count)
{
    DbgPrintf(1, "=> KSGetDeviceList ");
    long ret = 0;
    if (List == nullptr || Count == nullptr) {
        ret = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    } else if (pManager != nullptr) {
        ret = pManager->GetDeviceInformationArray(List, Count, pMemManager);
    } else if (*List == nullptr) {
        // A new list lives in the registry of a running driver; without one
        // there is nowhere to hand it out from.
        *Count = 0;
        ret = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    } else {
        CScannerManager* temporary = new (std::nothrow) CScannerManager();
        if (temporary == nullptr) {
            *Count = 0;
        } else {
            ret = temporary->GetDeviceInformationArray(List, Count, nullptr);
            delete temporary;
        }
    }
    if (ret != 0 && Count != nullptr)
        *Count = 0;
    DbgPrintf(1, "<= KSGetDeviceList ret=%d", static_cast<int>(ret));
    return ret;
}
