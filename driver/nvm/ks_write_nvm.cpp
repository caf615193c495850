// KSWriteNVMData: the whole non-volatile record or one value by tag.
#include "interface/driver_state.h"
#include "interface/inquiry_view.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "nvm/nvm_call.h"
#include "nvm/nvm_record_io.h"
#include "nvm/nvm_tags.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kNvmFlags = 89;
constexpr unsigned kWholeWriteBit = 2;
constexpr unsigned kTagWriteBit = 1;

// Carries the export's arguments through RunNvmCall's untyped context pointer. It lives on
// KSWriteNVMData's stack, which suffices because the body has finished when RunNvmCall returns.
struct WriteContext {
    uint32_t tag;
    uint32_t valueType;
    const uint8_t* data;
};

bool Offers(CScannerManagerScannerItem* item, unsigned bit)
{
    CScanner* m = item->pScanner;
    return InquiryView(m->InquiryBytes(), m->GetInquiryLength()).Bit(kNvmFlags, bit);
}

// Puts a parameter error in *code before the checks, so that each early return reports it, and
// clears it to 0 just before a writer is called. A false from the writer then makes RunNvmCall
// take its LowerLayerFailed path instead of Fail.
bool WriteBody(CScannerManagerScannerItem* item, void* context, long* code)
{
    auto* c = static_cast<WriteContext*>(context);
    *code = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    // Tag 0 passes this test and selects the whole record; 1 to 22 select a single value, and 23
    // is the first one refused.
    if (c->tag > KS_NVM_HIGHEST_TAG) {
        DbgPrintf(1, "Unknow Tag.");
        return false;
    }
    if (c->tag == 0) {
        if (!Offers(item, kWholeWriteBit)) {
            DbgPrintf(1, " Not support write whole NVRAM.");
            return false;
        }
        const uint8_t version = item->pScanner->GetNVMVersion();
        // The null test must come first, because the check reads the record's version byte.
        if (c->data == nullptr || !CheckSendUserNVMData(c->data, version))
            return false;
        *code = 0;
        return InternalWriteNVMData_Full_WithDTQ(item, c->data, version, KS_NVM_WRITE_QUALIFIER);
    }
    if (!Offers(item, kTagWriteBit)) {
        DbgPrintf(1, " Not support write specific tag NVRAM.");
        return false;
    }
    *code = 0;
    return InternalWriteNVMData_Tag(item, c->tag, c->valueType, c->data);
}

}  // namespace

extern "C" long KSWriteNVMData(DWORD, DWORD* HDevice, DWORD Tag, DWORD ValueType, void* Data, DWORD WriteToDevice)
{
    DbgPrintf(1, "=> KSWriteNVMData -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, " Tag=%ld Type=%d WriteToDevice=%d", static_cast<long>(Tag), static_cast<int>(ValueType),
              static_cast<int>(WriteToDevice));
    WriteContext context{Tag, ValueType, static_cast<const uint8_t*>(Data)};
    const long ret = RunNvmCall(HDevice, WriteBody, &context);
    DbgPrintf(1, "<= KSWriteNVMData ret=%d", static_cast<int>(ret));
    return ret;
}
