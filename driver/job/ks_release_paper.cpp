// KSReleasePaper: ejects the paper in the feeder.
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_job.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeRelease = 0x99;

// Sends one release command under the I/O lock. Transport failures are also kept in
// LastStatus.LastError, while an unsupported catch request is only returned.
long ReleasePaper(CScannerManagerScannerItem* item, DWORD direction, DWORD pages, DWORD extra)
{
    DbgPrintf(1, " Dir = %d , Pages = %d , ExtraSetting=0x%08x", static_cast<int>(direction), static_cast<int>(pages),
              static_cast<unsigned>(extra));
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart()) {
        item->LastStatus.LastError = io->GetStatusWord() != 0 ? io->GetStatusWord() : KS_NEG(VAZU_SYSTEM_ERROR);
        return item->LastStatus.LastError;
    }
    // Bit 0 of the extra setting asks for the catch. The device offers it through bit 0x10 of
    // inquiry byte 92, which exists only when the inquiry is at least 93 bytes long.
    const bool catchPaper = (extra & 1) != 0;
    const uint8_t* inq = item->pScanner->InquiryBytes();
    const bool canCatch = item->pScanner->GetInquiryLength() > 92 && (inq[92] & 0x10) != 0;
    // Checked before the send, so a refused request moves no paper.
    if (catchPaper && !canCatch) {
        DbgPrintf(1, "Not support catch paper after eject");
        io->IoLockEnd();
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    // Direction 1 with catch, for example, goes out as 0, 0, 1, 1, 1, 0, 0.
    const uint8_t block[7] = {0, 0, 1, uint8_t(direction), uint8_t(catchPaper ? 1 : 0), 0, 0};
    long ret = 0;
    if (!io->Send(block, sizeof(block), kDataTypeRelease)) {
        item->LastStatus.LastError = io->GetStatusWord() != 0 ? io->GetStatusWord() : KS_NEG(VAZU_SYSTEM_ERROR);
        // The code is held in ret instead of returned at once, so that the lock is released on
        // this path too.
        ret = item->LastStatus.LastError;
    }
    io->IoLockEnd();
    return ret;
}

}  // namespace

extern "C" long KSReleasePaper(DWORD, DWORD* HDevice, DWORD Direction, DWORD Pages, DWORD ExtraSetting)
{
    DbgPrintf(1, "=> KSReleasePaper -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret =
        item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : ReleasePaper(item, Direction, Pages, ExtraSetting);
    DbgPrintf(1, "<= KSReleasePaper ret=%d", static_cast<int>(ret));
    return ret;
}
