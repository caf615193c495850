// KSReadNVMData: the whole non-volatile record or one value by tag.
#include <cstring>

#include "interface/driver_state.h"
#include "interface/inquiry_view.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "nvm/nvm_call.h"
#include "nvm/nvm_record_io.h"
#include "nvm/nvm_tags.h"
#include "registry/memory_manager.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kNvmFlags = 89;
constexpr unsigned kWholeReadBit = 4;
constexpr unsigned kTagReadBit = 3;

// Lives on KSReadNVMData's stack, so it is valid only during that call.
struct ReadContext {
    void** out;
    uint32_t tag;
};

// Whole reads and tag reads have separate inquiry bits, so a device can offer one without the
// other.
bool Offers(CScannerManagerScannerItem* item, unsigned bit)
{
    CScanner* m = item->pScanner;
    return InquiryView(m->InquiryBytes(), m->GetInquiryLength()).Bit(kNvmFlags, bit);
}

// Hands out `size` bytes: into a new registry block when *out is null.
bool HandOut(void** out, const uint8_t* value, uint32_t size, long* code)
{
    // A pointer that is already set is taken as the caller's own buffer and must have room for
    // `size` bytes, which cannot be checked here. If no block can be had, *out stays null.
    if (*out == nullptr) {
        void* block = pMemManager != nullptr ? pMemManager->NewMem(size) : nullptr;
        if (block == nullptr) {
            *code = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
            return false;
        }
        *out = block;
    }
    std::memcpy(*out, value, size);
    return true;
}

// The arguments are checked before the device's abilities, and those before any read. Tag 0 asks
// for the whole record, and tags from 1 to KS_NVM_HIGHEST_TAG for a single value.
bool ReadBody(CScannerManagerScannerItem* item, void* context, long* code)
{
    auto* c = static_cast<ReadContext*>(context);
    if (c->out == nullptr) {
        *code = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    if (c->tag > KS_NVM_HIGHEST_TAG) {
        DbgPrintf(1, "Unknow Tag.");
        *code = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    if (c->tag == 0) {
        if (!Offers(item, kWholeReadBit)) {
            DbgPrintf(1, " Not support read whole NVRAM.");
            *code = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
            return false;
        }
        // Sized by KS_NVM_RECORD_V2 because the version is known only after the read. The caller
        // then gets just the bytes that belong to that version.
        uint8_t record[KS_NVM_RECORD_V2];
        uint8_t version = 0;
        // HandOut runs only after a good read, so a failed read allocates nothing and leaves the
        // caller's pointer and buffer as they were.
        return ReadNvmRecordForCaller(item, record, &version) &&
               HandOut(c->out, record, NvmRecordSize(version), code);
    }
    if (!Offers(item, kTagReadBit)) {
        DbgPrintf(1, " Not support read specific tag NVRAM.");
        *code = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    uint8_t value[KS_NVM_TAG_VALUE_MAX];
    uint32_t size = 0;
    // The value's size comes from the tag read, and only that many bytes of the local buffer are
    // handed out. When the read itself fails, `code` is not set here.
    return InternalReadNVMData_Tag(item, c->tag, value, &size) && HandOut(c->out, value, size, code);
}

}  // namespace

extern "C" long KSReadNVMData(DWORD, DWORD* HDevice, void** Data, DWORD Tag)
{
    DbgPrintf(1, "=> KSReadNVMData -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, " Tag=%d", static_cast<int>(Tag));
    // Data is passed on unchecked; ReadBody refuses a null one with a parameter error.
    ReadContext context{Data, Tag};
    const long ret = RunNvmCall(HDevice, ReadBody, &context);
    DbgPrintf(1, "<= KSReadNVMData ret=%d", static_cast<int>(ret));
    return ret;
}
