// KSSensorStatus: paper, a sense poll or the operator's panel selection.
#include "interface/driver_state.h"
#include "job/job_features.h"
#include "ks_status.h"
#include "ksapi_job.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

// True when bit 0x80 of the big-endian word at inquiry bytes 54 and 55 is set and bits 0x70 are
// all clear: 0x0080 passes, 0x0090 does not. An inquiry too short to hold both bytes counts as
// false.
bool FlatbedOnly(CScanner* model)
{
    const uint8_t* inq = model->InquiryBytes();
    if (model->GetInquiryLength() <= 55)
        return false;
    const uint16_t type = uint16_t((inq[54] << 8) | inq[55]);
    return (type & 0x80) != 0 && (type & 0x70) == 0;
}

// Common exit for failed device calls: it records the error, with a system error in place of a
// zero status word, and ends the I/O lock, so callers return its result directly.
long TransportFailure(CScannerManagerScannerItem* item)
{
    const long status = item->pIoObject->GetStatusWord();
    item->LastStatus.LastError = status != 0 ? status : KS_NEG(VAZU_SYSTEM_ERROR);
    item->pIoObject->IoLockEnd();
    return item->LastStatus.LastError;
}

// Item type 0 yields only bit 0 of the paper status, item type 1 the whole byte: a status of 5
// gives 1 and 5. The cheaper answers come first, and the device is asked only when none of them
// applies.
long Paper(CScannerManagerScannerItem* item, BYTE* out, DWORD itemType)
{
    if (itemType > 1) {
        DbgPrintf(1, " Item type (%d) is not support.", static_cast<int>(itemType));
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    CScanner* model = item->pScanner;
    const bool flatbed = FlatbedOnly(model);
    if (itemType == 0 && flatbed) {
        DbgPrintf(1, " FB media check always return status= %x", 1);
        *out = 1;
        return 0;
    }
    // During a job the stored status is returned and no command is sent to the device.
    if (item->dwJobActive) {
        const uint8_t last = item->byLastPaperStatus;
        DbgPrintf(1, " Job is working, return last status= %x", last);
        *out = itemType == 0 ? (last & 1) : last;
        return 0;
    }
    // Cleared before the poll, so a failed one leaves 0 and not an outdated status.
    item->byLastPaperStatus = 0;
    if (model->GetFeature(ksjob::kFeatureNoPaperLatch) && item->byNoPaperLatch) {
        DbgPrintf(1, " !!! always return no paper");
        *out = 0;
        return 0;
    }
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart())
        return TransportFailure(item);
    uint8_t status = 1;
    // A flatbed-only model asked for item type 1 skips the media check and reports 1, but the lock
    // must still be obtained first.
    if (!(itemType == 1 && flatbed)) {
        uint8_t reply[5] = {};
        if (!io->MediaCheck(reply, sizeof(reply), 0))
            return TransportFailure(item);
        status = reply[4];
        DbgPrintf(1, " ADF media check return status= %x", status);
    }
    // Stored unmasked, so that a query during a job can serve either item type from it.
    item->byLastPaperStatus = status;
    *out = itemType == 0 ? (status & 1) : status;
    io->IoLockEnd();
    return 0;
}

// Reports only success or an error code; no sensor value is written, which is why the caller may
// pass a null output.
long SensePoll(CScannerManagerScannerItem* item)
{
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart() || !io->RequestSense(0))
        return TransportFailure(item);
    io->IoLockEnd();
    return 0;
}

// Uses the same media check call as the paper query, but with 3 as its last argument and a 36-byte
// reply; the selection is in byte 4.
long Selection(CScannerManagerScannerItem* item, BYTE* out, DWORD itemType)
{
    if (itemType != 0)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    IoObject* io = item->pIoObject;
    uint8_t reply[36] = {};
    if (!io->IoLockStart() || !io->MediaCheck(reply, sizeof(reply), 3))
        return TransportFailure(item);
    DbgPrintf(1, " selection number = %d", reply[4]);
    *out = reply[4];
    io->IoLockEnd();
    return 0;
}

long SensorStatus(CScannerManagerScannerItem* item, long* sensor, BYTE* out, DWORD itemType)
{
    if (sensor == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    DbgPrintf(1, " Sensor=%ld , ItemType=%d", *sensor, static_cast<int>(itemType));
    // Sensors 0 and 2 write through the output pointer, so null is refused before any device
    // traffic.
    if ((*sensor == 0 || *sensor == 2) && out == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    switch (*sensor) {
    case 0: return Paper(item, out, itemType);
    case 1: return SensePoll(item);
    case 2: return Selection(item, out, itemType);
    default:
        DbgPrintf(1, " Sensor ID (%ld) is not support.", *sensor);
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
}

}  // namespace

extern "C" long KSSensorStatus(DWORD, DWORD* HDevice, long* Sensor, BYTE* Out, DWORD ItemType)
{
    DbgPrintf(1, "=> KSSensorStatus -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : SensorStatus(item, Sensor, Out, ItemType);
    DbgPrintf(1, "<= KSSensorStatus ret=%d", static_cast<int>(ret));
    return ret;
}
