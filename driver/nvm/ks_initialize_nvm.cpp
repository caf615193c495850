// KSInitializeNVM: the factory record, built fresh from the device's edge
// adjustments, today's date and the caller's identity values.
#include <cstring>

#include "interface/driver_state.h"
#include "interface/inquiry_view.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "nvm/imprinter_nvm_block.h"
#include "nvm/nvm_call.h"
#include "nvm/nvm_date.h"
#include "nvm/nvm_record_io.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint16_t kRecordVersion = 200;
// These offsets are for the caller's record, which has the version 200 layout whatever version the
// device uses.
constexpr uint32_t kSerialAt = 4;
constexpr uint32_t kSensorAt = 47;
constexpr uint32_t kFunctionAt = 54;
constexpr uint16_t kPowerSavingMinutes = 15;
constexpr uint16_t kPowerOffMinutes = 240;
constexpr uint32_t kNvmFlags = 89;
constexpr unsigned kPowerOffBit = 6;

struct Identity {
    uint8_t serial[KS_NVM_SN_BYTES];
    uint8_t sensor;
    uint8_t function;
};

// A null record or one of another version is no error but gives an identity of zeros. A record
// with version 200 must reach at least to byte 54, the last one read here.
Identity IdentityOf(const uint8_t* record)
{
    Identity id;
    std::memset(&id, 0, sizeof(id));
    uint16_t version = 0;
    if (record != nullptr)
        std::memcpy(&version, record, sizeof(version));
    if (version != kRecordVersion)
        return id;
    std::memcpy(id.serial, record + kSerialAt, sizeof(id.serial));
    id.sensor = record[kSensorAt];
    id.function = record[kFunctionAt];
    return id;
}

void PutWord(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof(v));
}

// Starts from zeros, so a field not set here is reset. `fresh` must have KS_NVM_RECORD_V2 bytes
// whatever the version. `device` supplies the edge adjustments alone.
void BuildFreshRecord(CScannerManagerScannerItem* item, const uint8_t* device, uint8_t version, const Identity& id,
                      const KsNvmDate& today, uint8_t* fresh)
{
    std::memset(fresh, 0, KS_NVM_RECORD_V2);
    // Version 1 is stored as 100 and version 2 as 200, which still fits the byte.
    fresh[KS_NVM_VERSION] = uint8_t(100 * version);
    // Fields are named by their version 1 offsets and moved to their place in the device's own
    // layout.
    const auto at = [version](uint32_t v1Offset) { return NvmFieldOffset(version, v1Offset); };
    std::memcpy(fresh + at(KS_NVM_EDGES), device + at(KS_NVM_EDGES), KS_NVM_EDGE_BYTES);
    PutNvmDate(fresh + at(KS_NVM_BORN_MONTH), today);
    fresh[at(KS_NVM_CCD_TYPE)] = id.sensor;
    std::memcpy(fresh + at(KS_NVM_SN), id.serial, KS_NVM_SN_BYTES);
    PutWord(fresh + at(KS_NVM_POWER_SAVING), kPowerSavingMinutes);
    fresh[at(KS_NVM_FUNCTION_INDEX)] = id.function;
    CScanner* m = item->pScanner;
    const bool powerOff = InquiryView(m->InquiryBytes(), m->GetInquiryLength()).Bit(kNvmFlags, kPowerOffBit);
    // A device without the power-off bit in its inquiry data gets 0 minutes instead of 240.
    PutWord(fresh + at(KS_NVM_POWER_OFF), powerOff ? kPowerOffMinutes : 0);
}

// The device's record must be read first, as it gives both the version and the edges to keep. The
// imprinter comes last, so a failure there returns false although the new record has already been
// written. The error code parameter is not used.
bool InitializeBody(CScannerManagerScannerItem* item, void* context, long*)
{
    const Identity id = IdentityOf(static_cast<const uint8_t*>(context));
    uint8_t device[KS_NVM_RECORD_V2];
    uint8_t version = 0;
    if (!ReadNvmRecordForCaller(item, device, &version))
        return false;
    const KsNvmDate today = NvmToday();
    uint8_t fresh[KS_NVM_RECORD_V2];
    BuildFreshRecord(item, device, version, id, today, fresh);
    if (!InternalWriteNVMData_Full_WithDTQ(item, fresh, version, KS_NVM_WRITE_QUALIFIER))
        return false;
    return ResetImprinterInformation(item, id.serial, today);
}

}  // namespace

extern "C" long KSInitializeNVM(DWORD, DWORD* HDevice, void* Record)
{
    DbgPrintf(1, "=> InitializeNVM");
    // Record travels through as the body's context and may be null, which IdentityOf handles.
    const long ret = RunNvmCall(HDevice, InitializeBody, Record);
    DbgPrintf(1, "<= InitializeNVM ret=%d", static_cast<int>(ret));
    return ret;
}
