/*
 * Turns a reset request into a 12-byte block sent under the transport's IO lock. At level 0 the
 * job stop, terminate and initialise steps must all succeed before the block goes out. Level 1
 * depends on a capability bit in the stored inquiry instead.
 */
#include "interface/device_reset.h"

#include <cstring>

#include "interface/first_open.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/device_hooks.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

constexpr uint32_t kResetBlockSize = 12;
constexpr uint32_t kResetLevelOffset = 4;
constexpr uint32_t kResetCapabilityByte = 120;
constexpr uint8_t kResetCapabilityBit = 0x01;

bool SendResetBlock(CScannerManagerScannerItem* item, const RESETPARAMETER* reset)
{
    uint8_t block[kResetBlockSize] = {};
    block[2] = 1;
    block[3] = kResetBlockSize;
    // Copied as it lies in memory, with no byte order change; only 8 bytes remain after offset 4,
    // so RESETPARAMETER must not grow beyond that.
    std::memcpy(&block[kResetLevelOffset], reset, sizeof(RESETPARAMETER));
    IoObject* io = item->pIoObject;
    bool ok = io->IoLockStart();
    if (ok) {
        ok = io->Send(block, sizeof(block), KS_DATATYPE_RESET);
        io->IoLockEnd();
    }
    if (!ok && io->GetStatusWord() != 0)
        item->LastStatus.LastError = io->GetStatusWord();
    return ok;
}

}  // namespace

bool InternalResetDevice(CScannerManagerScannerItem* item, uint32_t handle, const RESETPARAMETER* reset)
{
    if (reset->Level == 0) {
        uint32_t h = handle;
        if (StopJobOfDevice(0, &h) != 0)
            return false;
        // Runs outside the IO lock, because these calls and SendResetBlock each take it
        // themselves.
        if (!InternalTerminateScanner(item) || !InternalInitializeScanner(item))
            return false;
        return SendResetBlock(item, reset);
    }
    if (reset->Level == 1) {
        if ((item->pScanner->InquiryBytes()[kResetCapabilityByte] & kResetCapabilityBit) == 0) {
            DbgPrintf(1, "not support this function");
            item->LastStatus.LastError = -VAZU_PARAMETER_CHECK_ERROR;
            return false;
        }
        return SendResetBlock(item, reset);
    }
    return true;
}
