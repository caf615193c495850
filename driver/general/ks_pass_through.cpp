// KSSCSICommand and KSUSBBypass: raw command, data and status parts handed
// to the transport's pass-through operation.
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

constexpr uint32_t kPassTimeout = 30;
constexpr KSUSBIOTYPE kIoControl = 2;
constexpr KSUSBIOTYPE kIoBulkDirection = 3;
constexpr KSUSBIOTYPE kIoBulkNoDirection = 4;
constexpr KSUSBIOTYPE kIoInterrupt = 5;

// Transfers one part of a command. A null pointer or a zero size means the part is absent and
// counts as success, so a command without data still goes on to its status part. The buffer is
// dumped before the transfer, so for a part that receives, the log shows the earlier contents and
// not the reply.
bool PassPart(IoObject* io, const char* what, BYTE* pointer, DWORD size, DWORD ioType)
{
    if (pointer == nullptr || size == 0)
        return true;
    DbgPrintf(1, "KSSCSICommand: %s, size=%i IOtype=%i", what, static_cast<int>(size), static_cast<int>(ioType));
    DbgDump(1, pointer, size);
    return io->DoIoPass(ioType, pointer, size, kPassTimeout);
}

// Setup is addressed as bytes, so the value is copied out instead of read through a DWORD pointer
// that might be misaligned.
DWORD ReadDword(const BYTE* p)
{
    DWORD v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// For pipe types 1 and 2 the setup bytes are read as host-order DWORDs, with the transfer size in
// bytes 4 to 7. On a little-endian host, bytes 01 00 00 00 00 02 00 00 with type 1 give direction
// 1 and size 512, passed on as kIoBulkDirection. Type 0 takes its size from DataSize instead.
bool Bypass(IoObject* io, const KS_USB_BYPASS& b, BYTE* data)
{
    DbgPrintf(1, " PipeType = %d", b.PipeType);
    const DWORD direction = ReadDword(&b.Setup[0]);
    const DWORD size = ReadDword(&b.Setup[4]);
    switch (b.PipeType) {
    case 1:
        DbgPrintf(1, " Direct = %d", static_cast<int>(direction));
        return io->DoIoPass(direction != 0 ? kIoBulkDirection : kIoBulkNoDirection, data, size, b.DataSize);
    case 0:
        DbgPrintf(1, " SetupPacket = 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X", b.Setup[0],
                  b.Setup[1], b.Setup[2], b.Setup[3], b.Setup[4], b.Setup[5], b.Setup[6], b.Setup[7]);
        return io->DoIoPass(kIoControl, data, b.DataSize, b.Timeout);
    case 2:
        return io->DoIoPass(kIoInterrupt, data, size, b.DataSize);
    // Other pipe types start no transfer and still count as success.
    default:
        return true;
    }
}

}  // namespace

extern "C" long KSSCSICommand(DWORD, DWORD* HDevice, KS_SCSI_PASS_THROUGH* Command)
{
    DbgPrintf(1, "=> KSSCSICommand -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        if (Command == nullptr) {
            result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        } else if (!io->IoLockStart()) {
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            // The local copy fixes the pointers and sizes for the whole sequence; the buffers
            // remain the caller's.
            const KS_SCSI_PASS_THROUGH c = *Command;
            // The parts run in the order command, data, status, and the first failure skips those
            // after it.
            const bool ok = PassPart(io, "Cmd", c.pCommand, c.CommandSize, c.CommandIoType) &&
                            PassPart(io, "Data", c.pData, c.DataSize, c.DataIoType) &&
                            PassPart(io, "Status", c.pStatus, c.StatusSize, c.StatusIoType);
            // The status word is fetched before IoLockEnd, which runs on failure as well.
            if (!ok)
                result.LowerLayerFailed(io->GetStatusWord());
            io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSSCSICommand ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSUSBBypass(DWORD, DWORD* HDevice, KS_USB_BYPASS* Bypass_, BYTE* Data)
{
    DbgPrintf(1, "=> KSUSBBypass -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        // Data is required for every pipe type, even when the size is zero.
        if (Data == nullptr || Bypass_ == nullptr)
            result.Fail(KS_NEG(VAZU_PARAMETER_CHECK_ERROR));
        else if (!Bypass(item->pIoObject, *Bypass_, Data))
            result.LowerLayerFailed(item->pIoObject->GetStatusWord());
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSUSBBypass ret=%d", static_cast<int>(ret));
    return ret;
}
