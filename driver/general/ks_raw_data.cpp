// KSSendControlRawData and KSReadRawData: a control record for the device's
// raw data and the raw image data itself.
#include <cstring>

#include "general/io_command.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "os/ks_byte_order.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

// Four header bytes and the 16 control bytes that follow the control's own first four.
constexpr uint32_t kControlBlockSize = 20;
constexpr uint32_t kResultSize = KS_RAW_CONTROL_SIZE;
constexpr uint16_t kControlSend = 0x93;
constexpr uint16_t kControlRead = 0x99;
constexpr uint32_t kResultWords = 5;

// Sends the control record and fetches the device's answer; the caller must have opened the lock
// bracket. `control` must hold at least 20 bytes, and KS_STORED_CONTROL_SIZE bytes for the version
// that is stored; `result` needs room for KS_RAW_CONTROL_SIZE.
bool ExchangeControl(CScannerManagerScannerItem* item, const uint8_t* control, uint8_t* result)
{
    WORD version = 0;
    std::memcpy(&version, control, sizeof(version));
    // Only records of this version are kept, and before the transfer, so the stored copy changes
    // even if the send fails. Other versions are still sent.
    if (version == KS_RECORD_VERSION_200)
        std::memcpy(item->byStoredControl, control, KS_STORED_CONTROL_SIZE);
    uint8_t block[kControlBlockSize] = {};
    block[2] = 1;
    block[3] = kControlBlockSize;
    std::memcpy(&block[4], control + 4, kControlBlockSize - 4);
    WORD first = 0;
    std::memcpy(&first, control + 4, sizeof(first));
    // Only this first WORD is put into big-endian order; the other 14 bytes travel as the caller
    // laid them out.
    PutBe16(&block[4], first);
    IoObject* io = item->pIoObject;
    uint8_t reply[kResultSize] = {};
    // The answer is read only after a successful send.
    const bool ok = io->Send(block, sizeof(block), kControlSend) && io->Read(reply, sizeof(reply), kControlRead);
    // Leaves before either the caller's result or byLastControlResult is touched.
    if (!ok)
        return false;
    uint8_t answer[kResultSize] = {};
    const WORD head[2] = {KS_RECORD_VERSION_200, WORD(KS_STORED_CONTROL_SIZE)};
    std::memcpy(answer, head, sizeof(head));
    // Turns the big-endian WORDs at offsets 4, 6, 8, 10 and 12 into host order; anything from byte
    // 14 on stays zero in the answer.
    for (uint32_t i = 0; i < kResultWords; ++i) {
        const uint16_t v = GetBe16(&reply[4 + 2 * i]);
        std::memcpy(&answer[4 + 2 * i], &v, sizeof(v));
    }
    std::memcpy(result, answer, kResultSize);
    std::memcpy(item->byLastControlResult, answer, kResultSize);
    return true;
}

}  // namespace

// Null pointers are refused before the bracket opens; once it is open, IoLockEnd follows the
// exchange whether it worked or not.
extern "C" long KSSendControlRawData(DWORD, DWORD* HDevice, void* Control, void* Result)
{
    DbgPrintf(1, "=> SendControlRawData -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        if (Control == nullptr || Result == nullptr) {
            result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        } else if (!io->IoLockStart()) {
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            if (!ExchangeControl(item, static_cast<const uint8_t*>(Control), static_cast<uint8_t*>(Result)))
                result.LowerLayerFailed(io->GetStatusWord());
            io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= SendControlRawData ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSReadRawData(DWORD, DWORD* HDevice, BYTE* Buffer, DWORD Length)
{
    DbgPrintf(1, "=> ReadRawData -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        // A null buffer is accepted when Length is 0; the read is still issued in that case.
        if (Buffer == nullptr && Length > 0) {
            result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        } else if (!io->IoLockStart()) {
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            uint32_t got = 0;
            if (!io->ReadImage(nullptr, Buffer, nullptr, Length, KS_DATATYPE_RAW_DATA, &got))
                result.LowerLayerFailed(io->GetStatusWord());
            io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= ReadRawData ret=%d", static_cast<int>(ret));
    return ret;
}
