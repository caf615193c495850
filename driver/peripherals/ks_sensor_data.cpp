// KSReadFlashRAMInfo, KSReadFlashRAMData and KSReadUltraSonicRawData: raw
// sensor data for the caller.
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "ksapi_interface.h"
#include "peripherals/shading_records.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kUltrasonicType = 0x009C;

// Works from stored data, without a device exchange: byte 20 of the raw-data control record scales
// the word left by the last control exchange. To describe the current settings, the line size
// needs KSSendRawDataControl and KSShadingCalibration to have run before.
long FillFlashRamInfo(CScannerManagerScannerItem* item, void* record)
{
    if (record == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    FLASHRAMINFO_VER200 info;
    BuildFlashRamInfo(FlashRamLineSize(item->byRawDataControl, item->byLastControlResult), &info);
    // Filled in a local and copied, so the caller's untyped pointer needs no alignment.
    std::memcpy(record, &info, sizeof(info));
    return 0;
}

// A null buffer is accepted with size 0 only; that request still goes on to KSReadRawData, which
// decides the result.
long ReadFlashRam(DWORD appId, DWORD* handle, CScannerManagerScannerItem* item, BYTE* buffer, DWORD size)
{
    if (buffer == nullptr && size != 0)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    // Cleared up front, so that bytes a failed read does not fill are 0 and not the caller's old
    // contents.
    if (size != 0)
        std::memset(buffer, 0, size);
    // Asked for the models' sake; the read does not depend on it.
    (void)item->pScanner->GetFlashRAMCCDType();
    // A failed read reports the device's last error (or last message).
    return KSReadRawData(appId, handle, buffer, size);
}

// Reads straight through the transport, unlike ReadFlashRam, and so has to take the I/O lock and
// turn the status word into a return code itself.
long ReadUltrasonic(CScannerManagerScannerItem* item, BYTE* buffer, DWORD size)
{
    if (buffer == nullptr && size != 0)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    if (size != 0)
        std::memset(buffer, 0, size);
    KsCallResult call(&item->LastStatus);
    IoObject* io = item->pIoObject;
    // The read starts only if the lock was obtained; a failed lock and a failed read take the same
    // error path below.
    const bool ok = io->IoLockStart() && io->Read(buffer, size, kUltrasonicType);
    io->IoLockEnd();
    if (!ok) {
        call.LowerLayerFailed(io->GetStatusWord());
        return call.Finish();
    }
    return 0;
}

}  // namespace

extern "C" long KSReadFlashRAMInfo(DWORD, DWORD* HDevice, void* Record)
{
    DbgPrintf(1, "=> ReadFlashRAMInfo -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : FillFlashRamInfo(item, Record);
    DbgPrintf(1, "<= ReadFlashRAMInfo ret=%d", static_cast<int>(ret));
    return ret;
}

// Passes the application id and the handle along with the record, because KSReadRawData takes the
// handle while the model query needs the record.
extern "C" long KSReadFlashRAMData(DWORD APID, DWORD* HDevice, BYTE* Buffer, DWORD Size)
{
    DbgPrintf(1, "=> ReadFlashRAMData -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : ReadFlashRam(APID, HDevice, item, Buffer, Size);
    DbgPrintf(1, "<= ReadFlashRAMData ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSReadUltraSonicRawData(DWORD, DWORD* HDevice, BYTE* Buffer, DWORD Size)
{
    DbgPrintf(1, "=> KSReadUltraSonicRawData -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : ReadUltrasonic(item, Buffer, Size);
    DbgPrintf(1, "<= KSReadUltraSonicRawData ret=%d", static_cast<int>(ret));
    return ret;
}
