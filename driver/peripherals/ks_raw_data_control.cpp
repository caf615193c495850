// KSSendRawDataControl and KSShadingCalibration: keep a raw-data control
// record, then run one shading exchange built from it.
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "ksapi_interface.h"
#include "peripherals/shading_records.h"
#include "registry/scanner_item.h"

namespace {

// A refused record leaves the one stored earlier in place.
long StoreControlRecord(CScannerManagerScannerItem* item, const void* record)
{
    if (record == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    // The version is the first WORD of the record. Reading it by copy needs no alignment, and
    // nothing behind it is touched until the version is accepted.
    WORD version = 0;
    std::memcpy(&version, record, sizeof(version));
    if (version != KS_RECORD_VERSION_200) {
        DbgPrintf(1, "Not support version = %d", version);
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    std::memcpy(item->byRawDataControl, record, KS_RAW_CONTROL_SIZE);
    return 0;
}

}  // namespace

extern "C" long KSSendRawDataControl(DWORD, DWORD* HDevice, void* Record)
{
    DbgPrintf(1, "=> KSSendRawDataControl -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : StoreControlRecord(item, Record);
    DbgPrintf(1, "<= KSSendRawDataControl ret=%d", static_cast<int>(ret));
    return ret;
}

// Combines the stored raw-data control record with Value, so KSSendRawDataControl has to come
// first. The exchange is given byLastControlResult for its answer, from which KSReadFlashRAMInfo
// takes the line size; a new calibration can therefore change what that call reports.
extern "C" long KSShadingCalibration(DWORD APID, DWORD* HDevice, BYTE Value)
{
    DbgPrintf(1, "=> ShadingCalibration -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    if (item == nullptr) {
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    } else {
        uint8_t record[KS_SHADING_RECORD_SIZE];
        BuildShadingControlRecord(item->byRawDataControl, Value, record);
        ret = KSSendControlRawData(APID, HDevice, record, item->byLastControlResult);
    }
    DbgPrintf(1, "<= ShadingCalibration ret=%d", static_cast<int>(ret));
    return ret;
}
