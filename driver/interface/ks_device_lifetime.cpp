// Opening, resetting and releasing one device, and asking it for its
// condition.
#include <cstring>
#include <strings.h>

#include "interface/device_reset.h"
#include "interface/driver_state.h"
#include "interface/first_open.h"
#include "interface/ip_address_list.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "netlink/netlink_discovery_note.h"
#include "registry/scanner_manager.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

constexpr char kNetworkPrefix[] = "tcpip:";

bool IsNetworkTarget(const char* targetId)
{
    return targetId != nullptr && strncasecmp(targetId, kNetworkPrefix, sizeof(kNetworkPrefix) - 1) == 0;
}

// No device answers to the target. When the target may name the network
// scanner and its discovery failed, the reason decides: busy as a claimed
// USB scanner is, not found when its service has no device, a system error
// when the link itself failed (no connection, no greeting, a wrong or
// garbled one, no descriptors). Otherwise not found.
long MissingDeviceStatus(const char* targetId)
{
    const char* serial = nullptr;
    const bool usbTarget = targetId != nullptr && strncasecmp(targetId, "usb:", 4) == 0;
    switch (usbTarget ? NETLINK_MISS_NONE : LastNetLinkMiss(&serial)) {
    case NETLINK_MISS_BUSY:
        DbgPrintf(1, " network scanner %s is busy", serial);
        return KS_NEG(VAZU_SCANNER_BUSY);
    case NETLINK_MISS_NO_DEVICE:
        DbgPrintf(1, " network scanner %s: its service has no device", serial);
        return KS_NEG(VAZU_NOT_FOUND_SCANNER);
    case NETLINK_MISS_NO_LINK:
        DbgPrintf(1, " network scanner %s: no usable answer on the network link", serial);
        return KS_NEG(VAZU_SYSTEM_ERROR);
    default:
        return KS_NEG(VAZU_NOT_FOUND_SCANNER);
    }
}

// Opens a device for the first time or resets an open one.
void OpenOrReset(DWORD APID, CScannerManagerScannerItem* item, DWORD* HDevice, KsCallResult& result)
{
    if (item->byOpened) {
        // A device that could not be reset is in an unknown state: the open
        // reports the reset's failure instead of success.
        RESETPARAMETER reset;
        std::memset(&reset, 0, sizeof(reset));
        if (!InternalResetDevice(item, *HDevice, &reset)) {
            DbgPrintf(1, "KSInitializeDevice: the reset of the open device failed");
            result.LowerLayerFailed(0);
        }
        return;
    }
    if (!InternalInitializeScanner(item)) {
        result.LowerLayerFailed(0);
        KSTerminateDevice(APID, HDevice);
        return;
    }
    item->byOpened = 1;
}

}  // namespace

extern "C" long KSInitializeDevice(DWORD APID, char* TargetID, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSInitializeDevice *******> Target ID = %s", TargetID != nullptr ? TargetID : "(null)");
    if (pManager == nullptr) {
        DbgPrintf(1, "<= KSInitializeDevice ret=%d", static_cast<int>(KS_NEG(VAZU_NOT_FOUND_SCANNER)));
        return KS_NEG(VAZU_NOT_FOUND_SCANNER);
    }
    pManager->LockListOperate();
    CScannerManagerScannerItem* item = nullptr;
    KsCallResult result(nullptr);
    uint32_t handle = 0;
    if (HDevice == nullptr) {
        result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
    } else {
        if (IsNetworkTarget(TargetID))
            AddIpAddress(TargetID);
        if (!pManager->FindDeviceHandle(TargetID, &handle) ||
            (item = pManager->GetTargetScannerItem(handle)) == nullptr) {
            // A scanner another process scans with is busy, not missing.
            result.Fail(pManager->IsHeldElsewhere(TargetID) ? KS_NEG(VAZU_SCANNER_BUSY)
                                                            : MissingDeviceStatus(TargetID));
        } else {
            *HDevice = handle;
            DbgPrintf(1, " *******> Get Device Handle = %d", static_cast<int>(handle));
        }
    }
    long ret = result.Finish();
    if (item != nullptr) {
        KsCallResult deviceResult(&item->LastStatus);
        OpenOrReset(APID, item, HDevice, deviceResult);
        ret = deviceResult.Finish();
    }
    pManager->UnlockListOperate();
    DbgPrintf(1, "<= KSInitializeDevice ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSTerminateDevice(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSTerminateDevice -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    if (pManager != nullptr) {
        CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
        if (item == nullptr) {
            ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
        } else {
            KsCallResult result(&item->LastStatus);
            if (!InternalTerminateScanner(item))
                result.LowerLayerFailed(0);
            ret = result.Finish();
        }
    }
    DbgPrintf(1, "<= KSTerminateDevice ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSDeviceStatus(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSDeviceStatus -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    if (item == nullptr) {
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    } else if (item->dwJobActive) {
        ret = KS_NEG(VAZU_SCANNER_BUSY);
    } else {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        if (!io->IoLockStart()) {
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            if (!io->RequestSense(1))
                result.LowerLayerFailed(io->GetStatusWord());
            io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSDeviceStatus ret=%d", static_cast<int>(ret));
    return ret;
}
