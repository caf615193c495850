/*
 * Resolves a device handle to its record and passes that to the ability builder; for an unknown
 * handle the builder is never called, so Ability stays untouched and the result is not found.
 */
#include "interface/device_ability_builder.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"

extern "C" long KSGetDeviceAbility(DWORD, DWORD* HDevice, void** Ability)
{
    DbgPrintf(1, "=> KSGetDeviceAbility -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    if (item == nullptr)
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    else
        ret = Inquiry2ToScannerDeviceAbility200(item, Ability, pMemManager);
    DbgPrintf(1, "<= KSGetDeviceAbility ret=%d", static_cast<int>(ret));
    return ret;
}
