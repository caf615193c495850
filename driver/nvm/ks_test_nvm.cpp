// KSTestNVM: proves that writing the record works by writing today's date
// into both dates, reading it back, and putting the old record back.
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "nvm/nvm_call.h"
#include "nvm/nvm_date.h"
#include "nvm/nvm_record_io.h"

namespace {

constexpr uint32_t kDateBytes = 12;  // born and first-scan dates, six WORDs

bool TestBody(CScannerManagerScannerItem* item, void*, long* code)
{
    uint8_t saved[KS_NVM_RECORD_V2];
    uint8_t version = 0;
    if (!ReadNvmRecordForCaller(item, saved, &version))
        return false;
    uint8_t test[KS_NVM_RECORD_V2];
    std::memcpy(test, saved, sizeof(test));
    const KsNvmDate today = NvmToday();
    const uint32_t born = NvmFieldOffset(version, KS_NVM_BORN_MONTH);
    PutNvmDate(test + born, today);
    PutNvmDate(test + NvmFieldOffset(version, KS_NVM_FIRST_SCAN_MONTH), today);
    uint8_t back[KS_NVM_RECORD_V2];
    uint8_t backVersion = 0;
    bool ok = InternalWriteNVMData_Full_WithDTQ(item, test, version, KS_NVM_WRITE_QUALIFIER) &&
              ReadNvmRecordForCaller(item, back, &backVersion);
    if (ok && std::memcmp(back + born, test + born, kDateBytes) != 0) {
        *code = KS_NEG(VAZU_UNKNOW_ERROR);
        ok = false;
    }
    // The old record goes back whatever happened. A failed write-back leaves
    // the test's dates on the device, so the call fails with its code even
    // when the test itself passed.
    if (!InternalWriteNVMData_Full_WithDTQ(item, saved, version, KS_NVM_WRITE_QUALIFIER) && ok) {
        DbgPrintf(1, "TestNVM: the saved record could not be written back");
        ok = false;
    }
    return ok;
}

}  // namespace

extern "C" long KSTestNVM(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> TestNVM -------> HDevice = %d", TraceHandle(HDevice));
    const long ret = RunNvmCall(HDevice, TestBody, nullptr);
    DbgPrintf(1, "<= TestNVM ret=%d", static_cast<int>(ret));
    return ret;
}
